#pragma once
// The repository of the coloured tags books carry (CDTag), with colour ("darkGreen" when none is stored) and
// book count; a write reuses the tag with the same identifier. Duplicate records met by a fetch are merged
// into the last one.

#include "kit/persistence/CDTag.h"
#include "kit/persistence/CoreDataRecordRepository.h"
#include "kit/persistence/LocalTagRepository.h"

namespace shelvara {

enum class CoreDataTagRepositoryError { entityDescriptionInstantiation, notFound, selfNotFound };

class CoreDataTagRepository
    : public CoreDataRecordRepository<LocalTagRepository, Tag, CDTag, CoreDataTagRepositoryError> {
public:
    using Base = CoreDataRecordRepository<LocalTagRepository, Tag, CDTag, CoreDataTagRepositoryError>;
    using Base::Base;

protected:
    platform::Predicate searchPredicate(const Tag& value) const override;
    void write(CDTag& record, const Tag& value) const override;
    Tag read(CDTag& record) const override;
    QString idOf(const Tag& value) const override { return value.id(); }
    QStringList mergeKey(CDTag& record) const override;
    void relink(CDBook& book, const Records& removed, const std::shared_ptr<CDTag>& survivor) const override;
};

} // namespace shelvara

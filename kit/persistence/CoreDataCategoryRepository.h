#pragma once
// The repository of the categories books are filed under (CDCategory); a write reuses the category with the
// same identifier, or else the one with the same name; names are trimmed when read. Duplicate records met
// by a fetch are merged into the last one.

#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CoreDataRecordRepository.h"
#include "kit/persistence/LocalCategoryRepository.h"

namespace shelvara {

enum class CoreDataCategoryRepositoryError { entityDescriptionInstantiation, notFound, selfNotFound };

class CoreDataCategoryRepository
    : public CoreDataRecordRepository<LocalCategoryRepository, Category, CDCategory,
                                      CoreDataCategoryRepositoryError> {
public:
    using Base = CoreDataRecordRepository<LocalCategoryRepository, Category, CDCategory,
                                          CoreDataCategoryRepositoryError>;
    using Base::Base;

    bool beginRun(const QList<Category>& values, platform::ManagedObjectContext& context,
                  RecordRun& run) override {
        return beginRunIn(values, context, run);
    }
    platform::Result<Records> insertAndGetInRun(const QList<Category>& values,
                                                platform::ManagedObjectContext& context,
                                                RecordRun& run) override {
        return insertAndGetIn(values, context, &run);
    }

protected:
    platform::Predicate searchPredicate(const Category& value) const override;
    std::optional<platform::Predicate> fallbackPredicate(const Category& value) const override;
    void write(CDCategory& record, const Category& value) const override;
    Category read(CDCategory& record) const override;
    QString idOf(const Category& value) const override { return value.id(); }
    QStringList mergeKey(CDCategory& record) const override;
    // Authors and categories met again in one batch of a bulk write reuse the batch's record.
    bool foldsWhenWritten() const override { return true; }
    bool hasMergeKeyOf(CDCategory& record, const Category& value) const override;
    QStringList mergeKeyOf(const Category& value) const override;
    void relink(CDBook& book, const Records& removed,
                const std::shared_ptr<CDCategory>& survivor) const override;
};

} // namespace shelvara

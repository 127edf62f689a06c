#pragma once
// The repository of the writers of books (CDWriter); a write reuses the writer with the same identifier, or
// else the one with the same name and surname; names are trimmed when read. Duplicate records met by a
// fetch are merged into the last one.

#include "kit/persistence/CDWriter.h"
#include "kit/persistence/CoreDataRecordRepository.h"
#include "kit/persistence/LocalAuthorRepository.h"

namespace shelvara {

enum class CoreDataAuthorRepositoryError { entityDescriptionInstantiation, notFound, selfNotFound };

class CoreDataAuthorRepository : public CoreDataRecordRepository<LocalAuthorRepository, Author, CDWriter,
                                                                 CoreDataAuthorRepositoryError> {
public:
    using Base =
        CoreDataRecordRepository<LocalAuthorRepository, Author, CDWriter, CoreDataAuthorRepositoryError>;
    using Base::Base;

    bool beginRun(const QList<Author>& values, platform::ManagedObjectContext& context,
                  RecordRun& run) override {
        return beginRunIn(values, context, run);
    }
    platform::Result<Records> insertAndGetInRun(const QList<Author>& values,
                                                platform::ManagedObjectContext& context,
                                                RecordRun& run) override {
        return insertAndGetIn(values, context, &run);
    }

protected:
    platform::Predicate searchPredicate(const Author& value) const override;
    std::optional<platform::Predicate> fallbackPredicate(const Author& value) const override;
    void write(CDWriter& record, const Author& value) const override;
    Author read(CDWriter& record) const override;
    QString idOf(const Author& value) const override { return value.id(); }
    QStringList mergeKey(CDWriter& record) const override;
    // Authors and categories met again in one batch of a bulk write reuse the batch's record.
    bool foldsWhenWritten() const override { return true; }
    bool hasMergeKeyOf(CDWriter& record, const Author& value) const override;
    QStringList mergeKeyOf(const Author& value) const override;
    void relink(CDBook& book, const Records& removed,
                const std::shared_ptr<CDWriter>& survivor) const override;
};

} // namespace shelvara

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

    // A run with a memo of writer names (RecordRun::writerNames) also reads into it the stored writers of
    // the surnames it meets first.
    bool beginRun(const QList<Author>& values, platform::ManagedObjectContext& context,
                  RecordRun& run) override;
    platform::Result<Records> insertAndGetInRun(const QList<Author>& values,
                                                platform::ManagedObjectContext& context,
                                                RecordRun& run) override {
        return insertAndGetIn(values, context, &run);
    }
    void endRun(RecordRun& run, bool saved) override;

protected:
    platform::Predicate searchPredicate(const Author& value) const override;
    std::optional<platform::Predicate> fallbackPredicate(const Author& value) const override;
    std::optional<Records> storedByFallback(const Author& value, const RecordRun& run) const override;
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

#pragma once
// The repository of the series books belong to (CDSeries); a write reuses the series with the same
// identifier; every fetch leaves out the placeholder series "NULL_SERIES". Duplicate records met by a fetch
// are merged into the last one.

#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CoreDataRecordRepository.h"
#include "kit/persistence/LocalSeriesRepository.h"

namespace shelvara {

enum class CoreDataSeriesRepositoryError { entityDescriptionInstantiation, notFound, selfNotFound };

class CoreDataSeriesRepository : public CoreDataRecordRepository<LocalSeriesRepository, Series, CDSeries,
                                                                 CoreDataSeriesRepositoryError> {
public:
    using Base =
        CoreDataRecordRepository<LocalSeriesRepository, Series, CDSeries, CoreDataSeriesRepositoryError>;
    using Base::Base;

    using Base::insertAndGet;
    void insertAndGet(const Series& series, Completion<std::shared_ptr<CDSeries>> completion) override;
    platform::Result<std::shared_ptr<CDSeries>>
    insertAndGet(const Series& series, platform::ManagedObjectContext& context) override;

protected:
    platform::Predicate searchPredicate(const Series& value) const override;
    void write(CDSeries& record, const Series& value) const override;
    Series read(CDSeries& record) const override;
    QString idOf(const Series& value) const override { return value.id(); }
    QStringList mergeKey(CDSeries& record) const override;
    void relink(CDBook& book, const Records& removed,
                const std::shared_ptr<CDSeries>& survivor) const override;
    bool isListed(CDSeries& record) const override;
};

} // namespace shelvara

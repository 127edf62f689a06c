#pragma once
// The shape shared by the repositories of the small records (authors, categories, contacts, series,
// tags): the generic fetch with a merge of duplicate records, the find-or-create write, update and
// removal, all on the store service's private context. Each member supplies its search, its conversion,
// its merge key and how a book is relinked to the record that survives a merge.

#include "kit/persistence/CDBook.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/persistence/RecordRun.h"
#include "kit/persistence/RepositorySupport.h"
#include "platform/store/SqlQueryBuilder.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <memory>
#include <unordered_set>

namespace shelvara {

template <class Interface, class Value, class Record, class ErrorEnum>
class CoreDataRecordRepository
    : public Interface,
      public std::enable_shared_from_this<CoreDataRecordRepository<Interface, Value, Record, ErrorEnum>> {
public:
    using Records = std::vector<std::shared_ptr<Record>>;
    using Predicates = typename Interface::Predicates;
    using SortDescriptors = typename Interface::SortDescriptors;
    using Filter = typename Interface::Filter;
    using Sort = typename Interface::Sort;
    template <class T> using Completion = std::function<void(platform::Result<T>)>;
    // Overloads of an interface that writes single records too (series) stay visible beside the list ones.
    using Interface::insertAndGet;

    explicit CoreDataRecordRepository(std::shared_ptr<DataPersistorService> dataPersistorService)
        : m_service(std::move(dataPersistorService)) {}

    std::shared_ptr<DataPersistorService> dataPersistorService() const { return m_service; }

    void fetch(Predicates predicates, SortDescriptors sortDescriptors, Filter filter, Sort sort,
               std::optional<int> limit, std::optional<int> skip,
               Completion<QList<Value>> completion) override {
        auto self = this->shared_from_this(); // a fetch keeps the repository until it completes
        auto context = m_service->privateManagedObjectContext();
        m_service->template getAsyncObjects<Record>(
            std::move(sortDescriptors), std::move(predicates), limit, skip, context,
            [self, context, filter = std::move(filter), sort = std::move(sort),
             completion = std::move(completion)](platform::Result<Records> records) {
                if (!records) {
                    completion(platform::fail(records.error()));
                    return;
                }
                const Records merged = self->mergeDuplicates(*records, *context);
                QList<Value> values;
                values.reserve(qsizetype(merged.size()));
                for (const auto& record : merged)
                    if (self->isListed(*record))
                        values.append(self->read(*record));
                if (filter)
                    values.removeIf([&](const Value& value) { return !filter(value); });
                if (sort)
                    std::stable_sort(values.begin(), values.end(), sort);
                completion(values);
            });
    }

    void insertAndGet(const QList<Value>& values, Completion<Records> completion) override {
        auto weak = this->weak_from_this();
        auto context = m_service->privateManagedObjectContext();
        context->perform([weak, context, values, completion = std::move(completion)] {
            auto self = weak.lock();
            if (!self) {
                completion(platform::fail(ErrorEnum::selfNotFound));
                return;
            }
            platform::UndoPoint undo(*context);
            auto records = self->insertAndGet(values, *context);
            if (!records) {
                undo.rollback();
                completion(platform::fail(records.error()));
                return;
            }
            if (auto saved = saveChanges(undo); !saved) {
                completion(platform::fail(saved.error()));
                return;
            }
            completion(*records);
        });
    }

    // A failing value undoes what this call wrote before it, so nothing half-written stays behind.
    platform::Result<Records> insertAndGet(const QList<Value>& values,
                                           platform::ManagedObjectContext& context) override {
        return insertAndGetIn(values, context, nullptr);
    }

    // For a run of writes (RecordRun): which identifiers of the values stored records have, in one query.
    // False when the store cannot tell.
    bool beginRunIn(const QList<Value>& values, platform::ManagedObjectContext& context, RecordRun& run) {
        QStringList ids;
        ids.reserve(values.size());
        for (const Value& value : values)
            ids.append(idOf(value));
        const platform::EntityDescription* entity = context.entityDescription(Record::entityName);
        if (!entity)
            return false;
        auto condition = platform::SqlQueryBuilder::amongTexts(*entity, {QStringLiteral("id")}, ids);
        if (!condition)
            return false;
        platform::FetchRequest request(Record::entityName);
        request.sqlConditions.push_back(std::move(*condition));
        auto records = DataPersistorService::cast<Record>(context.fetch(request));
        if (!records)
            return false;
        run.storedIds.clear();
        for (const auto& record : *records)
            run.storedIds.insert(record->id());
        return true;
    }

    // insertAndGet, within a run of writes (when given).
    platform::Result<Records> insertAndGetIn(const QList<Value>& values,
                                             platform::ManagedObjectContext& context, RecordRun* run) {
        platform::UndoPoint undo(context);
        Records records;
        records.reserve(size_t(values.size()));
        for (const Value& value : values) {
            auto record = findOrCreate(value, context, run);
            if (!record)
                return platform::fail(record.error());
            records.push_back(*record);
        }
        undo.keep();
        return records;
    }

    void insert(const QList<Value>& values, Completion<bool> completion) override {
        insertAndGet(values, [completion = std::move(completion)](platform::Result<Records> records) {
            if (!records)
                completion(platform::fail(records.error()));
            else
                completion(true);
        });
    }

    void insert(const Value& value, Completion<bool> completion) override {
        auto weak = this->weak_from_this();
        auto context = m_service->privateManagedObjectContext();
        context->perform([weak, context, value, completion = std::move(completion)] {
            auto self = weak.lock();
            if (!self) {
                completion(platform::fail(ErrorEnum::selfNotFound));
                return;
            }
            platform::UndoPoint undo(*context);
            auto record = self->findOrCreate(value, *context);
            if (!record) {
                undo.rollback();
                completion(platform::fail(record.error()));
                return;
            }
            completion(saveChanges(undo));
        });
    }

    void update(const Value& value, Completion<bool> completion) override {
        auto weak = this->weak_from_this();
        auto context = m_service->privateManagedObjectContext();
        fetch(idOf(value), [weak, context, value, completion = std::move(completion)](
                               platform::Result<std::shared_ptr<Record>> found) {
            auto self = weak.lock();
            if (!self) {
                completion(platform::fail(ErrorEnum::selfNotFound));
                return;
            }
            if (!found) {
                completion(platform::fail(found.error()));
                return;
            }
            platform::UndoPoint undo(*context);
            self->write(**found, value);
            completion(saveChanges(undo));
        });
    }

    void remove(const Value& value, Completion<bool> completion) override {
        auto weak = this->weak_from_this();
        auto context = m_service->privateManagedObjectContext();
        fetch(idOf(value), [weak, context, completion = std::move(completion)](
                               platform::Result<std::shared_ptr<Record>> found) {
            if (!found) {
                // A record that is not stored counts as removed.
                if (found.error().is(ErrorEnum::notFound))
                    completion(true);
                else
                    completion(platform::fail(found.error()));
                return;
            }
            auto self = weak.lock();
            if (!self || !(*found)->managedObjectContext()) {
                completion(false);
                return;
            }
            platform::UndoPoint undo(*context);
            self->willRemove(**found);
            self->m_service->syncDelete(*found, *context);
            completion(saveChanges(undo));
        });
    }

    // The stored record with that identifier (no merge); notFound when there is none.
    virtual void fetch(const QString& id,
                       std::function<void(platform::Result<std::shared_ptr<Record>>)> completion) {
        m_service->template getAsyncObjects<Record>(
            std::nullopt,
            std::vector<platform::Predicate>{platform::Predicate::equal(QStringLiteral("id"), id)},
            std::nullopt, std::nullopt, m_service->privateManagedObjectContext(),
            [completion = std::move(completion)](platform::Result<Records> records) {
                if (!records)
                    completion(platform::fail(records.error()));
                else if (records->empty())
                    completion(platform::fail(ErrorEnum::notFound));
                else
                    completion(records->front());
            });
    }

protected:
    // The search that finds the stored record a write reuses.
    virtual platform::Predicate searchPredicate(const Value& value) const = 0;
    // A second search, made only when the first finds nothing: a record found by identifier always wins
    // over one found by name, so that a value never writes its identifier into a second record.
    virtual std::optional<platform::Predicate> fallbackPredicate(const Value&) const { return std::nullopt; }
    // What the fallback search would find, when the run knows it without asking the store (nullopt when
    // it does not).
    virtual std::optional<Records> storedByFallback(const Value&, const RecordRun&) const {
        return std::nullopt;
    }
    // Sets every stored field of the record from the value.
    virtual void write(Record& record, const Value& value) const = 0;
    virtual Value read(Record& record) const = 0;
    virtual QString idOf(const Value& value) const = 0;
    // Records with equal keys are duplicates; the last of each group in fetch order survives.
    virtual QStringList mergeKey(Record& record) const = 0;
    // Whether records are folded when written: a value reuses a record made earlier in the same unsaved
    // run of writes that has its identifier or its merge key (hasMergeKeyOf).
    virtual bool foldsWhenWritten() const { return false; }
    // Whether the record has the merge key that a record written from the value would have.
    virtual bool hasMergeKeyOf(Record&, const Value&) const { return false; }
    // That merge key (of members that fold when written): equal to mergeKey(record) exactly when
    // hasMergeKeyOf(record, value).
    virtual QStringList mergeKeyOf(const Value&) const { return {}; }
    // Points the book at the survivor instead of the removed records, keeping its other links.
    virtual void relink(CDBook& book, const Records& removed,
                        const std::shared_ptr<Record>& survivor) const = 0;
    // False for records a fetch leaves out after merging.
    virtual bool isListed(Record&) const { return true; }
    // The record is about to be deleted, in the same save (its links to books go with it).
    virtual void willRemove(Record&) const {}

    platform::Result<std::shared_ptr<Record>>
    findOrCreate(const Value& value, platform::ManagedObjectContext& context, RecordRun* run = nullptr) {
        // Every member searches by identifier first: one that no stored record has finds nothing.
        auto records = run && !run->storedIds.contains(idOf(value))
                           ? platform::Result<Records>(Records())
                           : m_service->template getSyncObjects<Record>(
                                 std::nullopt, std::vector<platform::Predicate>{searchPredicate(value)},
                                 std::nullopt, std::nullopt, context);
        if (!records)
            return platform::fail(records.error());
        if (records->empty()) {
            if (auto known = run ? storedByFallback(value, *run) : std::nullopt) {
                records = std::move(*known);
            } else if (auto fallback = fallbackPredicate(value)) {
                records = m_service->template getSyncObjects<Record>(
                    std::nullopt, std::vector<platform::Predicate>{*fallback}, std::nullopt, std::nullopt,
                    context);
                if (!records)
                    return platform::fail(records.error());
            }
        }
        std::shared_ptr<Record> record;
        if (!records->empty())
            record = records->front();
        else
            record = unsavedDuplicate(value, context, run ? &run->made : nullptr);
        if (!record) {
            const platform::EntityDescription* entity = context.entityDescription(Record::entityName);
            if (!entity)
                return platform::fail(ErrorEnum::entityDescriptionInstantiation);
            record = std::dynamic_pointer_cast<Record>(context.insertNewObject(*entity));
            if (!record)
                return platform::fail(DataPersistorServiceError::notCorrectManagedObjectType);
        }
        write(*record, value);
        if (run)
            run->written.push_back(record);
        if (run && foldsWhenWritten())
            run->made.written(context, *context.entityDescription(Record::entityName), keysOf(), record);
        return record;
    }

    // A record made earlier in the same unsaved run of writes (a batch of a bulk write) that the value
    // would duplicate: the same identifier, or the same merge key. Fetches do not see such records yet.
    // With `made`, the records it names are the only ones compared.
    std::shared_ptr<Record> unsavedDuplicate(const Value& value, platform::ManagedObjectContext& context,
                                             UnsavedRecords* made = nullptr) {
        if (!foldsWhenWritten())
            return nullptr;
        const platform::EntityDescription* entity = context.entityDescription(Record::entityName);
        const QString id = idOf(value);
        if (made && entity) {
            for (const platform::ManagedObjectPtr& object :
                 made->candidates(context, *entity, keysOf(), id, mergeKeyOf(value))) {
                auto& record = static_cast<Record&>(*object);
                if (record.id() == id || hasMergeKeyOf(record, value))
                    return std::static_pointer_cast<Record>(object);
            }
            return nullptr;
        }
        for (const platform::ManagedObjectPtr& object : context.insertedObjects()) {
            if (&object->entity() != entity || object->isDeleted())
                continue;
            // The entity's objects are made as Records.
            auto& record = static_cast<Record&>(*object);
            if (record.id() == id || hasMergeKeyOf(record, value))
                return std::static_pointer_cast<Record>(object);
        }
        return nullptr;
    }

    // A record's identifier and merge key, for UnsavedRecords (the entity's objects are made as Records).
    UnsavedRecords::KeysOf keysOf() {
        return [this](platform::ManagedObject& object) {
            auto& record = static_cast<Record&>(object);
            return UnsavedRecords::Keys{record.id(), mergeKey(record)};
        };
    }

    Records mergeDuplicates(const Records& records, platform::ManagedObjectContext& context) {
        QHash<QStringList, qsizetype> groupOf;
        std::vector<Records> groups;
        bool duplicates = false;
        for (const auto& record : records) {
            const QStringList key = mergeKey(*record);
            auto found = groupOf.constFind(key);
            if (found == groupOf.constEnd()) {
                groupOf.insert(key, qsizetype(groups.size()));
                groups.push_back({record});
            } else {
                groups[size_t(*found)].push_back(record);
                duplicates = true;
            }
        }
        if (!duplicates)
            return records;
        platform::UndoPoint undo(context);
        std::unordered_set<Record*> removedSet;
        for (const Records& group : groups) {
            if (group.size() < 2)
                continue;
            const auto survivor = group.back();
            Records removed(group.begin(), group.end() - 1);
            std::vector<std::shared_ptr<CDBook>> books;
            for (const auto& record : removed)
                for (auto& book : record->bookList())
                    books.push_back(std::move(book));
            for (const auto& book : books)
                relink(*book, removed, survivor);
            for (const auto& record : removed) {
                context.deleteObject(record);
                removedSet.insert(record.get());
            }
        }
        // A failing save leaves nothing pending: the duplicates stay for a later read to fold.
        undo.save();
        Records kept;
        kept.reserve(records.size() - removedSet.size());
        for (const auto& record : records)
            if (!removedSet.contains(record.get()))
                kept.push_back(record);
        return kept;
    }

    std::shared_ptr<DataPersistorService> m_service;
};

} // namespace shelvara

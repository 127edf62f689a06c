#pragma once
// A real library for the service tests: a fresh group container with its store service and repositories,
// raw record writing (for records the repositories never write, such as legacy ones), and helpers that
// wait for a completion and check that it comes exactly once.

#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/persistence/DataPersistorService.h"
#include "platform/core/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>

namespace servicestest {

using namespace shelvara;

// Inserts raw records into the store context; used inside ServicesStore::write only.
class RecordWriter {
public:
    explicit RecordWriter(platform::ManagedObjectContext& context) : m_context(context) {}

    // A book in the library, to read, created at a fixed moment plus the number of books made before.
    CDBookPtr book(const QString& id, const std::optional<QString>& title);
    CDTagPtr tag(const QString& id, const QString& name, const std::optional<QColor>& color = std::nullopt);
    CDSeriesPtr series(const QString& id, const QString& name);
    CDWriterPtr writer(const QString& id, const std::optional<QString>& name,
                       const std::optional<QString>& surname);
    CDCategoryPtr category(const QString& id, const QString& name);
    CDContactPtr contact(const QString& id, const std::optional<QString>& name,
                         const std::optional<QString>& surname = std::nullopt);

    platform::ManagedObjectContext& context() { return m_context; }

private:
    template <class T> std::shared_ptr<T> insert(const QString& entity);

    platform::ManagedObjectContext& m_context;
    int m_books = 0;
};

struct ServicesStore {
    std::shared_ptr<DataPersistorService> service;
    std::shared_ptr<CoreDataTagRepository> tags;
    std::shared_ptr<CoreDataSeriesRepository> series;
    std::shared_ptr<CoreDataContactRepository> contacts;
    std::shared_ptr<CoreDataAuthorRepository> authors;
    std::shared_ptr<CoreDataCategoryRepository> categories;
    std::shared_ptr<CoreDataProgressRepository> progress;
    std::shared_ptr<platform::NotificationCenter> center;
    std::shared_ptr<CoreDataBookRepository> books;

    // A new, empty store in a new group container.
    static ServicesStore open();
    // The store of an existing group container.
    static ServicesStore openAt(const QString& folder);

    // Runs the block on the store's queue, then saves.
    void write(const std::function<void(RecordWriter&)>& block) const;
    // The identifiers of the books that a fetch of the request returns, in order.
    QStringList fetchIds(const BookListRequest& request) const;
};

// The fixed moment from which the fixture's creation dates count.
QDateTime baseDate();

// Takes the book index out of the library file as a program that keeps none leaves it: no columns, no search
// table, no state.
void dropBookIndex(const QString& file);

// Starts an operation and waits for its completion; fails the test if it comes twice or never. The main
// queue keeps running meanwhile, so completions that move to it arrive.
template <class T>
platform::Result<T> await(const std::function<void(std::function<void(platform::Result<T>)>)>& start,
                          std::chrono::milliseconds timeout = testsupport::patience) {
    struct State {
        std::atomic<int> calls{0};
        std::optional<platform::Result<T>> result;
        std::mutex mutex;
    };
    auto state = std::make_shared<State>();
    start([state](platform::Result<T> result) {
        if (state->calls.fetch_add(1) != 0) {
            ADD_FAILURE() << "a completion was called more than once";
            return;
        }
        std::lock_guard lock(state->mutex);
        state->result = std::move(result);
    });
    const bool arrived = testsupport::waitUntil(
        [state] {
            std::lock_guard lock(state->mutex);
            return state->result.has_value();
        },
        timeout);
    if (!arrived) {
        ADD_FAILURE() << "the completion was never called";
        return platform::fail(platform::Error::generic(QStringLiteral("timeout")));
    }
    // Give a second, wrong call the chance to show itself.
    testsupport::drainMainQueue();
    std::lock_guard lock(state->mutex);
    return *state->result;
}

} // namespace servicestest

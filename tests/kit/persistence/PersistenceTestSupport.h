#pragma once
// A fresh library for each test: its own group container, store service, repositories and notification
// centre; helpers that wait for a completion (and check it comes exactly once) and run work on the store's
// private queue.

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

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace persistencetest {

using namespace shelvara;

// Points the group container at a new temporary folder (for services built from now on).
QString useFreshGroupContainer();

struct Library {
    QString folder;
    std::shared_ptr<DataPersistorService> service;
    std::shared_ptr<CoreDataTagRepository> tags;
    std::shared_ptr<CoreDataSeriesRepository> series;
    std::shared_ptr<CoreDataContactRepository> contacts;
    std::shared_ptr<CoreDataAuthorRepository> authors;
    std::shared_ptr<CoreDataCategoryRepository> categories;
    std::shared_ptr<CoreDataProgressRepository> progress;
    std::shared_ptr<platform::NotificationCenter> center;
    std::shared_ptr<CoreDataBookRepository> books;

    // A new store in a new group container, with every repository; the book repository observes the
    // given centre (a private one unless the test needs the store's own notifications).
    static Library open(bool useDefaultCenter = false);
    // A library on the store of the current group container (made by another program, say).
    static Library openCurrent(bool useDefaultCenter = false);
    // Another service and repositories on the same store file, as a second program would have (one that only
    // reads the library, as the widgets do, for readOnly).
    Library sibling(bool useDefaultCenter = false,
                    DataPersistorService::Access access = DataPersistorService::Access::readWrite) const;

    // Runs the block on the private context's queue and waits for it.
    void onStore(const std::function<void(platform::ManagedObjectContext&)>& block) const;
};

// Starts an operation and waits for its completion; fails the test if it comes twice or never.
template <class T>
platform::Result<T> await(const std::function<void(std::function<void(platform::Result<T>)>)>& start,
                          std::chrono::milliseconds timeout = testsupport::patience) {
    auto promise = std::make_shared<std::promise<platform::Result<T>>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto future = promise->get_future();
    start([promise, calls](platform::Result<T> result) {
        if (calls->fetch_add(1) == 0)
            promise->set_value(std::move(result));
        else
            ADD_FAILURE() << "a completion was called more than once";
    });
    if (future.wait_for(timeout) != std::future_status::ready) {
        ADD_FAILURE() << "the completion was never called";
        return platform::fail(platform::Error::generic(QStringLiteral("timeout")));
    }
    return future.get();
}

// A book with the given identifier and title, in the library, to read.
Book makeBook(const QString& id, const QString& title);

// What may lie at the store path instead of a library of this program: each is made by `make` in the
// given group folder (which exists), and must be refused with a message holding `reason`, the file left
// as it was. A damaged library (pages of its books overwritten) is refused as soon as one of its damaged
// pages is read: the programs' tests read every book, or the book on a damaged page.
struct BadStoreFile {
    const char* label;
    std::function<void(const QString& folder)> make;
    const char* reason;
    // The file's or folder's mode is what is wrong, which the superuser is not held to.
    bool needsPermissions = false;
    // The file opens (its header and tables are whole); the damage is found when a damaged page is read,
    // such as the page of this book's record.
    const char* damagedBook = nullptr;
};
const std::vector<BadStoreFile>& badStoreFiles();
// Damage done to a library after every program let it go cleanly: each kind is made by `make` on the file of
// the library that copyLibraryToDamage() put in place.
struct DamageKind {
    const char* label;
    std::function<void(const QString& path)> make;
    // Whether a change of the book bookAtDamage (its title) reads the damage itself; otherwise only a check
    // of the whole file finds it.
    bool aChangeOfTheBookMeetsIt;
};
const std::vector<DamageKind>& damageKinds();
// The book at each kind of damage (its record, the pages above it, its entry in an index...).
inline constexpr const char* bookAtDamage = "B1200";
// Copies a library of 2,400 books, whole and let go (everything in the file itself), to the folder as its
// library.sqlite: made once per test program. Its books' table has pages between the root and the leaves,
// and a program that opens it for writing finds its planner statistics due.
void copyLibraryToDamage(const QString& folder);

// A store as programs before the header marks wrote it: tables, metadata and one book, no marks. Made by
// plain SQLite in the folder, every connection closed.
void makeUnmarkedStore(const QString& folder);
// The SHA-256 of the file's bytes (empty for a missing file).
QByteArray fileDigest(const QString& path);

} // namespace persistencetest

#pragma once
// A fresh library for the import and export tests (its own group container, store and repositories),
// the catalogue repository that composes cover addresses, a cover page as the web site serves it, and a
// helper that waits for a completion and checks that it comes exactly once.

#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/remote/GoogleBooksBookRepository.h"
#include "platform/core/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>

namespace transfertest {

// The cover host the catalogue repository composes addresses with.
inline const QString coverHost = QStringLiteral("https://covers.example.org");

struct TransferLibrary {
    std::shared_ptr<shelvara::DataPersistorService> service;
    std::shared_ptr<platform::NotificationCenter> center;
    std::shared_ptr<shelvara::CoreDataBookRepository> books;

    QString folder;

    // A new, empty store in a new group container.
    static TransferLibrary open();
    // The same store through a new store service and repository, as a later run of the program opens it.
    TransferLibrary reopened() const;
    // Every stored book, by title.
    QList<shelvara::Book> all() const;
    // Runs the block on the store's queue and waits for it.
    void onStore(const std::function<void(platform::ManagedObjectContext&)>& block) const;
};

// The Google Books repository (no lower repository, no searches made) with its cover host at coverHost.
std::shared_ptr<shelvara::GoogleBooksBookRepository> catalogue();
// The cover address the catalogue gives for a volume id.
QString coverAddress(const QString& volumeId);
// A book page as the web site serves it: a logo, a picture of another volume that is not a front
// cover, then the front cover of the volume on the given content host.
QByteArray bookPage(const QString& contentAddress, const QString& volumeId);

// The volume id the stand-in site gives the book page of the query "vid=ISBN<isbn>": "V<isbn>".
QString volumeFor(const QByteArray& query);

// Dune with every field, a wishlist book whose texts need escaping ("the \"Left\" Hand"), a minimal
// library book ("Zebra", reading), a library book without a title and a book in no list ("Nowhere").
// Dates are local noons, so that they fall on the same day in every time zone.
QList<shelvara::Book> exportLibrary();
// A library of `count` books numbered in title order ("No. 000042 ..."), of every kind the listing meets: one
// to eight words of title, now and then one long enough to wrap over several lines, none to three authors,
// a publisher and a release year or not; every fifth book in the wishlist, every 97th in no list and every
// 89th without a title. The same books on every call.
QList<shelvara::Book> numberedLibrary(int count);
// The title a numbered book's number starts with.
QString numberedTitlePrefix(int number);
// Stores the books through the repository, then fixes their creation and change times (1600000000.5
// and 1700000000 seconds since 1970).
void store(const TransferLibrary& library, const QList<shelvara::Book>& books);

// Starts an operation and waits for its completion, running the event loop meanwhile (some completions
// come through the main queue); fails the test if it comes twice or never.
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
    const bool arrived = testsupport::waitUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeout);
    if (!arrived) {
        ADD_FAILURE() << "the completion was never called";
        return platform::fail(platform::Error::generic(QStringLiteral("timeout")));
    }
    return future.get();
}

} // namespace transfertest

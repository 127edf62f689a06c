#pragma once
// What the intents tests share: a fresh library (the service tests' store fixture), repositories that fail
// on request (wrapping the real ones), a clock the test moves, handlers built on them with a counted save
// announcement, waiting for an answer, a text picture of everything stored (to see that a request changed
// nothing), and running the built program as a process.

#include "kit/services/FaultyRepositories.h"
#include "kit/services/ServicesStore.h"

#include "intents/BookAddQuoteIntentHandler.h"
#include "intents/BookGetAllIntentHandler.h"
#include "intents/BookModifyDetailsIntentHandler.h"
#include "intents/BookUpdateProgressIntentHandler.h"
#include "kit/services/UserCalendar.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

namespace intentstest {

using namespace shelvara;
using servicestest::FaultyBookRepository;
using servicestest::FaultyProgressRepository;
using servicestest::ServicesStore;

// A library with handlers over it. The clock starts at 1 May 2024, 10:00 in the system time zone.
struct IntentsLibrary {
    ServicesStore store = ServicesStore::open();
    std::shared_ptr<FaultyBookRepository> books = std::make_shared<FaultyBookRepository>(store.books);
    std::shared_ptr<FaultyProgressRepository> progress =
        std::make_shared<FaultyProgressRepository>(store.progress);
    std::shared_ptr<QDateTime> now;
    std::shared_ptr<std::atomic<int>> announcements = std::make_shared<std::atomic<int>>(0);

    IntentsLibrary();

    UserCalendar calendar() const;
    IntentSaveAnnouncement::Announce announce() const;
    std::shared_ptr<BookUpdateProgressIntentHandler> progressHandler() const;
    std::shared_ptr<BookModifyDetailsIntentHandler> modifyHandler() const;
    std::shared_ptr<BookAddQuoteIntentHandler> quoteHandler() const;
    std::shared_ptr<BookGetAllIntentHandler> getAllHandler() const;

    void insert(const Book& book) const;
    // The stored book one of whose five identifiers is the text.
    std::optional<Book> book(const QString& id) const;
    QList<Progress> records(const QString& bookId) const;
    // Every stored record of every kind with its links, in a stable text form, read afresh from the file.
    QString snapshot() const;
};

// A book in the library, to read, with the given identifier and title.
Book libraryBook(const QString& id, const std::optional<QString>& title);

// Waits for a completion that carries a plain value; fails the test if it never comes or comes twice.
template <class T> std::optional<T> awaitAnswer(const std::function<void(std::function<void(T)>)>& start) {
    auto result =
        servicestest::await<T>([&](auto done) { start([done](T value) { done(std::move(value)); }); });
    if (!result)
        return std::nullopt;
    return *result;
}

// The JSON object of a text written in a test.
QJsonObject json(const char* text);

// One run of the built program.
struct ProgramRun {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    // The answer, when standard output holds exactly one JSON object.
    std::optional<QJsonObject> answer() const;
};

// Runs shelvara-intents with the arguments (and the text on standard input), in this process's
// environment (its group container).
ProgramRun runProgram(const QStringList& arguments, const QByteArray& input = {});
ProgramRun runRequest(const QByteArray& request);

} // namespace intentstest

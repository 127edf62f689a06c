#pragma once
// What the intents tests share: a fresh library (the service tests' store fixture), repositories that fail
// on request (wrapping the real ones), a clock the test moves, handlers built on them with a counted save
// announcement, waiting for an answer, a text picture of everything stored (to see that a request changed
// nothing), and running the built program as a process.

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
using servicestest::ServicesStore;

// A book repository that passes everything to the real one unless told to fail an operation.
class FaultyBookRepository : public LocalBookRepository {
public:
    explicit FaultyBookRepository(std::shared_ptr<LocalBookRepository> real) : m_real(std::move(real)) {}
    static platform::Error error() { return platform::Error::generic(u"the store failed"_qs); }

    std::atomic<bool> failFetch{false};
    std::atomic<bool> failSet{false};
    std::atomic<bool> failUpdate{false};

    void fetch(Predicates predicates, SortDescriptors sortDescriptors, BookFilter filter, BookSort sort,
               std::optional<int> limit, std::optional<int> skip,
               Completion<QList<Book>> completion) override;
    void fetchLite(Predicates predicates, SortDescriptors sortDescriptors, LiteFilter filter, LiteSort sort,
                   std::optional<int> limit, std::optional<int> skip,
                   Completion<QList<BookLite>> completion) override;
    void add(BookState to, const Book& book, Completion<bool> completion) override;
    void insert(const Book& book, bool save, Completion<bool> completion) override;
    void insert(const QList<Book>& books, Completion<ImportResponse> completion) override;
    void update(const Book& book, Completion<bool> completion) override;
    void update(const QList<Book>& books, Completion<bool> completion) override;
    void remove(const Book& book, Completion<bool> completion) override;
    void removeAll(Completion<bool> completion) override;
    void set(const Book& book, ReadStatus readStatus, Completion<Book> completion) override;
    void set(const Book& book, std::optional<Progress> oldProgress, std::optional<Progress> newProgress,
             ReadStatus readStatus, Completion<std::pair<Book, std::optional<Progress>>> completion) override;

private:
    std::shared_ptr<LocalBookRepository> m_real;
};

// A progress repository that passes everything to the real one unless told to fail an operation.
class FaultyProgressRepository : public LocalProgressRepository {
public:
    explicit FaultyProgressRepository(std::shared_ptr<LocalProgressRepository> real)
        : m_real(std::move(real)) {}

    std::atomic<bool> failMostRecent{false};
    std::atomic<bool> failUpsert{false};

    void fetchMostRecent(const QString& bookId, Completion<Progress> completion) override;
    void fetch(const QString& bookId, Completion<QList<Progress>> completion) override;
    void upsert(const Progress& progress, Completion<bool> completion) override;

private:
    std::shared_ptr<LocalProgressRepository> m_real;
};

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

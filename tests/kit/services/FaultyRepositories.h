#pragma once
// Book and reading-record repositories that pass everything to real ones unless told to fail an
// operation, for tests of what the intents program and the widgets do when the store fails. The book
// repository counts its fetches, so a test can tell that nothing was read.

#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalProgressRepository.h"

#include <atomic>
#include <functional>
#include <memory>

namespace servicestest {

using namespace shelvara;

// A book repository that passes everything to the real one unless told to fail an operation.
class FaultyBookRepository : public LocalBookRepository {
public:
    explicit FaultyBookRepository(std::shared_ptr<LocalBookRepository> real) : m_real(std::move(real)) {}
    static platform::Error error() { return platform::Error::generic(u"the store failed"_qs); }

    std::atomic<bool> failFetch{false};
    // Calls of fetch and fetchLite so far.
    std::atomic<int> fetches{0};
    std::atomic<bool> failSet{false};
    std::atomic<bool> failUpdate{false};
    // Whether recording a page fails at its reading record, before anything is written (the intents tests
    // tie it to their progress repository's faults). Set before the repository is used.
    std::function<bool()> failRecord;

    void fetch(BookListRequest request, Completion<QList<Book>> completion) override;
    void fetchLite(BookListRequest request, Completion<QList<BookLite>> completion) override;
    void add(BookState to, const Book& book, Completion<bool> completion) override;
    void insert(const Book& book, bool save, Completion<bool> completion) override;
    void insert(const QList<Book>& books, Completion<ImportResponse> completion) override;
    void update(const Book& book, Completion<bool> completion) override;
    void update(const QList<Book>& books, Completion<bool> completion) override;
    void remove(const Book& book, Completion<bool> completion) override;
    void removeAll(Completion<bool> completion) override;
    // A failing fetch fails the change before it reads; a failing update fails it without writing.
    void modify(BookListRequest request, BookChange change, Completion<ChangedBooks> completion) override;
    // A failing fetch or record fails before anything is written; a failing update stores the record but
    // not the book, and answers the error.
    void recordPage(BookListRequest request, PageReading reading, BookChange change,
                    Completion<RecordedPage> completion) override;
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

} // namespace servicestest

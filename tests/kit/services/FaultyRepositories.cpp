/*
 * Forwards repository calls to a real repository, or answers with a fixed error when a test has
 * switched on the matching fault. A fault is normally answered before the real repository is
 * called, so nothing is read or written. The exception is recordPage under failUpdate, which runs
 * the real operation and then reports failure. Faults are looked up on each call, so a test can
 * switch them between calls.
 */
#include "kit/services/FaultyRepositories.h"

namespace servicestest {

void FaultyBookRepository::fetch(BookListRequest request, Completion<QList<Book>> completion) {
    // Counted before the fault is looked at, so a failed attempt counts too.
    ++fetches;
    if (failFetch)
        return completion(platform::fail(error()));
    m_real->fetch(std::move(request), std::move(completion));
}

void FaultyBookRepository::fetchLite(BookListRequest request, Completion<QList<BookLite>> completion) {
    ++fetches;
    if (failFetch)
        return completion(platform::fail(error()));
    m_real->fetchLite(std::move(request), std::move(completion));
}

// Has no fault of its own, so a test can still fill the store while other operations fail.
void FaultyBookRepository::add(BookState to, const Book& book, Completion<bool> completion) {
    m_real->add(to, book, std::move(completion));
}

void FaultyBookRepository::insert(const Book& book, bool save, Completion<bool> completion) {
    m_real->insert(book, save, std::move(completion));
}

void FaultyBookRepository::insert(const QList<Book>& books, Completion<ImportResponse> completion) {
    m_real->insert(books, std::move(completion));
}

void FaultyBookRepository::update(const Book& book, Completion<bool> completion) {
    if (failUpdate)
        return completion(platform::fail(error()));
    m_real->update(book, std::move(completion));
}

void FaultyBookRepository::update(const QList<Book>& books, Completion<bool> completion) {
    if (failUpdate)
        return completion(platform::fail(error()));
    m_real->update(books, std::move(completion));
}

void FaultyBookRepository::modify(BookListRequest request, BookChange change,
                                  Completion<ChangedBooks> completion) {
    // A change reads the books before it writes them, so it counts as a fetch, and either fault
    // stops it. The change function is then never run.
    ++fetches;
    if (failFetch || failUpdate)
        return completion(platform::fail(error()));
    m_real->modify(std::move(request), std::move(change), std::move(completion));
}

void FaultyBookRepository::recordPage(BookListRequest request, PageReading reading, BookChange change,
                                      Completion<RecordedPage> completion) {
    ++fetches;
    // failRecord is empty unless a test sets it, and calling an empty std::function throws, hence
    // the check before the call.
    if (failFetch || (failRecord && failRecord()))
        return completion(platform::fail(error()));
    if (!failUpdate) {
        m_real->recordPage(std::move(request), std::move(reading), std::move(change), std::move(completion));
        // Needed because the arguments have been moved from; the code below would use them again.
        return;
    }
    // The change still runs (it may refuse the page); the book is left as stored.
    m_real->recordPage(
        std::move(request), std::move(reading),
        [change = std::move(change)](Book& book) -> platform::Result<bool> {
            // The change works on a copy, so whatever it does to the book is thrown away.
            Book changed = book;
            // A refusal keeps its own error, so it can be told apart from the failed update
            // reported below.
            if (auto accepted = change(changed); !accepted)
                return platform::fail(accepted.error());
            return false;
        },
        [completion = std::move(completion)](platform::Result<RecordedPage> recorded) {
            // An error from the real repository is passed on as it is. A success becomes the fixed
            // error, so the caller sees a failure although the reading record has been stored.
            if (!recorded)
                completion(platform::fail(recorded.error()));
            else
                completion(platform::fail(error()));
        });
}

void FaultyBookRepository::remove(const Book& book, Completion<bool> completion) {
    m_real->remove(book, std::move(completion));
}

void FaultyBookRepository::removeAll(Completion<bool> completion) {
    m_real->removeAll(std::move(completion));
}

void FaultyBookRepository::set(const Book& book, ReadStatus readStatus, Completion<Book> completion) {
    // Applies to this overload; the one that takes progress records is passed straight on.
    if (failSet)
        return completion(platform::fail(error()));
    m_real->set(book, readStatus, std::move(completion));
}

void FaultyBookRepository::set(const Book& book, std::optional<Progress> oldProgress,
                               std::optional<Progress> newProgress, ReadStatus readStatus,
                               Completion<std::pair<Book, std::optional<Progress>>> completion) {
    m_real->set(book, std::move(oldProgress), std::move(newProgress), readStatus, std::move(completion));
}

void FaultyProgressRepository::fetchMostRecent(const QString& bookId, Completion<Progress> completion) {
    // Uses the book repository's error, so a test can expect the same one from either repository.
    if (failMostRecent)
        return completion(platform::fail(FaultyBookRepository::error()));
    m_real->fetchMostRecent(bookId, std::move(completion));
}

// Not affected by failMostRecent: a test can fail the lookup of the latest record and still list
// them all.
void FaultyProgressRepository::fetch(const QString& bookId, Completion<QList<Progress>> completion) {
    m_real->fetch(bookId, std::move(completion));
}

void FaultyProgressRepository::upsert(const Progress& progress, Completion<bool> completion) {
    if (failUpsert)
        return completion(platform::fail(FaultyBookRepository::error()));
    m_real->upsert(progress, std::move(completion));
}

} // namespace servicestest

/*
 * Supplies plain versions of the repository's optional operations, built on the fetches, updates
 * and inserts that a concrete repository must provide. Operations that cannot be built from those
 * answer with an error instead. A failed step passes its error on to the caller's completion and
 * ends the chain. The callbacks hold a bare pointer to the repository, so it has to live until the
 * completion has run.
 */
#include "kit/persistence/LocalBookRepository.h"

#include "platform/core/Clock.h"

namespace shelvara {

void LocalBookRepository::count(BookListRequest request, Completion<int> completion) {
    // Without this a request for a page of 20 out of 45 matching books would count 20 instead of
    // 45.
    request.page(std::nullopt);
    fetchLite(std::move(request),
              [completion = std::move(completion)](platform::Result<QList<BookLite>> books) {
                  if (!books)
                      completion(platform::fail(books.error()));
                  else
                      completion(int(books->size()));
              });
}

void LocalBookRepository::fetchCovers(BookListRequest request, Completion<QList<Book>> completion) {
    fetch(std::move(request), std::move(completion));
}

BookListRequest LocalBookRepository::listedBooks() {
    return BookListRequest(BookListRequest::Books::inStates({BookState::library, BookState::wishlist}));
}

void LocalBookRepository::statistics(const QTimeZone& timeZone, Completion<StatisticsTally> completion) {
    fetchLite(listedBooks(),
              [timeZone, completion = std::move(completion)](platform::Result<QList<BookLite>> books) {
                  if (!books)
                      completion(platform::fail(books.error()));
                  else
                      completion(StatisticsTally::count(*books, timeZone));
              });
}

void LocalBookRepository::storeFoundCovers(const QList<FoundCover>&, Completion<int> completion) {
    completion(platform::fail(
        platform::Error::generic(QStringLiteral("this book repository cannot store found covers"))));
}

Book LocalBookRepository::withReadStatus(const Book& book, ReadStatus status) {
    Book copy = book;
    copy.readStatus = status;
    // One reading of the clock serves both dates: a book marked read with neither date gets a
    // start equal to its end. With an end of 3 May, now past, and no start, both become 3 May.
    // Dates already present stay, whatever the status.
    const QDateTime now = platform::Clock::now();
    // A book finished before today (an imported one, say) was not started today: a missing start takes
    // its finish date, so the start never lies after the finish.
    if ((status == ReadStatus::reading || status == ReadStatus::read) && !copy.startReadingDate)
        copy.startReadingDate =
            copy.endReadingDate && *copy.endReadingDate < now ? *copy.endReadingDate : now;
    if (status == ReadStatus::read && !copy.endReadingDate)
        copy.endReadingDate = now;
    return copy;
}

void LocalBookRepository::modify(BookListRequest request, BookChange change,
                                 Completion<ChangedBooks> completion) {
    fetch(std::move(request), [this, change = std::move(change),
                               completion = std::move(completion)](platform::Result<QList<Book>> fetched) {
        if (!fetched) {
            completion(platform::fail(fetched.error()));
            return;
        }
        ChangedBooks result;
        QList<Book> writes;
        // Each book is a copy, so the change edits nothing stored until the update below.
        for (Book book : *fetched) {
            auto changed = change(book);
            if (!changed) {
                // Ends before the update, so the edits already made to earlier books are dropped
                // as well and nothing is written.
                completion(platform::fail(changed.error()));
                return;
            }
            if (*changed)
                writes.append(book);
            // Unchanged books are reported too: with three books fetched and one changed, books
            // holds three and written is 1.
            result.books.append(book);
        }
        result.written = writes.size();
        // With nothing changed, or no book selected, the answer is a success without an update.
        if (writes.isEmpty()) {
            completion(result);
            return;
        }
        update(writes, [result, completion](platform::Result<bool> written) {
            if (!written)
                completion(platform::fail(written.error()));
            else
                completion(result);
        });
    });
}

void LocalBookRepository::storeEdit(BookEdit edit, Completion<bool> completion) {
    // Checked before the book is touched, so an edit with a record is refused whole rather than
    // stored without its record.
    if (edit.record) {
        completion(platform::fail(platform::Error(LocalBookRepositoryError::unsupported,
                                                  u"this book repository writes no reading records"_qs)));
        return;
    }
    modify(
        BookListRequest(BookListRequest::Books::withIds({edit.from.id})).page(1),
        [from = edit.from, to = edit.to](Book& stored) -> platform::Result<bool> {
            // Answering true without comparing means the book is written even when the two
            // versions are equal.
            stored.takeChanges(from, to);
            return true;
        },
        [this, from = edit.from, to = edit.to,
         completion = std::move(completion)](platform::Result<ChangedBooks> changed) {
            // Finding no book is a success with an empty list, not an error, so it is told apart
            // here. The state the screen read then decides: a book that was in a list has been
            // deleted, while one in none was not stored yet and is inserted.
            if (!changed)
                completion(platform::fail(changed.error()));
            else if (!changed->books.isEmpty())
                completion(true);
            else if (from.state != BookState::none)
                completion(platform::fail(platform::Error(LocalBookRepositoryError::deleted,
                                                          u"the book has been deleted meanwhile"_qs)));
            else
                insert(to, true, completion);
        });
}

void LocalBookRepository::recordPage(BookListRequest, PageReading, BookChange,
                                     Completion<RecordedPage> completion) {
    completion(platform::fail(
        platform::Error(LocalBookRepositoryError::unsupported, u"this book repository records no pages"_qs)));
}

} // namespace shelvara

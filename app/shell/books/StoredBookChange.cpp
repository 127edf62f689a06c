/*
 * Applies one change to one stored book and reduces the repository's result to a single answer:
 * written, already as asked, or an error. With a page to read to, the request goes through
 * recordPage, which takes the reading and the change together; without one it goes through modify.
 * The two calls report a missing book differently, and both reports end as bookGone.
 */
#include "app/shell/books/StoredBookChange.h"

#include "kit/persistence/CoreDataBookRepository.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"

namespace shelvara {

platform::Error StoredBookChange::bookGone() {
    return platform::Error(StoredBookChangeError::bookGone,
                           platform::Localized::string(QStringLiteral("BookGone")));
}

void StoredBookChange::write(const std::shared_ptr<LocalBookRepository>& books, const QString& bookId,
                             LocalBookRepository::BookChange change, std::optional<double> readToPage,
                             const PendingBookWrites::Answer& finish) {
    auto request = BookListRequest(BookListRequest::Books::withIds({bookId})).page(1);
    if (readToPage) {
        LocalBookRepository::PageReading reading;
        reading.page = *readToPage;
        reading.now = platform::Clock::now();
        books->recordPage(std::move(request), reading, std::move(change),
                          [finish](platform::Result<LocalBookRepository::RecordedPage> recorded) {
                              // recordPage reports a missing book as a notFound error, which
                              // becomes bookGone here; other errors pass on unchanged.
                              if (!recorded && recorded.error().is(CoreDataBookRepositoryError::notFound))
                                  finish(platform::fail(bookGone()));
                              else if (!recorded)
                                  finish(platform::fail(recorded.error()));
                              else
                                  finish(recorded->bookWritten);
                          });
        return;
    }
    books->modify(std::move(request), std::move(change),
                  [finish](platform::Result<LocalBookRepository::ChangedBooks> changed) {
                      // modify can succeed with no books, and that empty result is what means the
                      // book is gone. A book that was found but not written leaves written at 0,
                      // so the answer is false.
                      if (!changed)
                          finish(platform::fail(changed.error()));
                      else if (changed->books.isEmpty())
                          finish(platform::fail(bookGone()));
                      else
                          finish(changed->written > 0);
                  });
}

} // namespace shelvara

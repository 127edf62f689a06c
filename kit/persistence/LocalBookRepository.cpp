#include "kit/persistence/LocalBookRepository.h"

#include "platform/core/Clock.h"

#include <atomic>

namespace shelvara {

void LocalBookRepository::count(Predicates predicates, BookFilter filter, Completion<int> completion) {
    // The fetch's own test counts the books it lets through and keeps none, so no book value is made.
    auto counted = std::make_shared<std::atomic<int>>(0);
    auto test = [counted, filter = std::move(filter)](const CDBook& book) {
        if (!filter || filter(book))
            counted->fetch_add(1, std::memory_order_relaxed);
        return false;
    };
    fetch(std::move(predicates), std::nullopt, std::move(test), {}, std::nullopt, std::nullopt,
          [counted, completion = std::move(completion)](platform::Result<QList<Book>> result) {
              if (!result)
                  completion(platform::fail(result.error()));
              else
                  completion(counted->load(std::memory_order_relaxed));
          });
}

platform::Predicate LocalBookRepository::listedBooks() {
    using platform::Predicate;
    return Predicate::orPredicate({Predicate::equal(u"state"_qs, rawValue(BookState::library)),
                                   Predicate::equal(u"state"_qs, rawValue(BookState::wishlist))});
}

void LocalBookRepository::statistics(const QTimeZone& timeZone, Completion<StatisticsTally> completion) {
    fetchLite(std::vector<platform::Predicate>{listedBooks()}, std::nullopt, {}, {}, std::nullopt,
              std::nullopt,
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
    const QDateTime now = platform::Clock::now();
    if ((status == ReadStatus::reading || status == ReadStatus::read) && !copy.startReadingDate)
        copy.startReadingDate = now;
    if (status == ReadStatus::read && !copy.endReadingDate)
        copy.endReadingDate = now;
    return copy;
}

void LocalBookRepository::modify(Predicates predicates, std::optional<int> limit, BookChange change,
                                 Completion<ChangedBooks> completion) {
    fetch(std::move(predicates), std::nullopt, {}, {}, limit, std::nullopt,
          [this, change = std::move(change),
           completion = std::move(completion)](platform::Result<QList<Book>> fetched) {
              if (!fetched) {
                  completion(platform::fail(fetched.error()));
                  return;
              }
              ChangedBooks result;
              QList<Book> writes;
              for (Book book : *fetched) {
                  auto changed = change(book);
                  if (!changed) {
                      completion(platform::fail(changed.error()));
                      return;
                  }
                  if (*changed)
                      writes.append(book);
                  result.books.append(book);
              }
              result.written = writes.size();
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

void LocalBookRepository::recordPage(Predicates, PageReading, BookChange,
                                     Completion<RecordedPage> completion) {
    completion(platform::fail(
        platform::Error(LocalBookRepositoryError::unsupported, u"this book repository records no pages"_qs)));
}

} // namespace shelvara

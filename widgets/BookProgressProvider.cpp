/*
 * Answers widget requests with one entry built from three chained lookups: the book, then its
 * thumbnail, then its newest reading record. Snapshot and timeline share this chain in fetchBook
 * and differ only in how they wrap its result. Without a book or a thumbnail the chain ends early
 * with the mock book; a missing record still shows the real book.
 */
#include "widgets/BookProgressProvider.h"

#include "platform/core/Clock.h"
#include "widgets/WidgetBookQuery.h"

namespace shelvara {

BookProgressProvider::BookProgressProvider(std::shared_ptr<LocalBookRepository> localBookRepository,
                                           std::shared_ptr<LocalProgressRepository> localProgressRepository,
                                           BookViewModel mockBook)
    : m_localBookRepository(std::move(localBookRepository)),
      m_localProgressRepository(std::move(localProgressRepository)), m_mockBook(std::move(mockBook)) {}

BookViewModel BookProgressProvider::standByBook() {
    BookViewModel book;
    book.id = QStringLiteral("id");
    book.title = QStringLiteral("---");
    return book;
}

// The date is the moment the entry is built, so for a fetched book it is when the answer arrives,
// not when it was asked for. The fraction read serves as the relevance: a book half read gets 0.5.
BookProgressEntry BookProgressProvider::entry(const BookViewModel& book) {
    return BookProgressEntry{platform::Clock::now(), book, TimelineEntryRelevance{book.readingFraction(), 0}};
}

// Uses only the mock book, so it also works on a provider made with null repositories.
WidgetEntry BookProgressProvider::placeholder() const {
    return entry(m_mockBook);
}

void BookProgressProvider::getSnapshot(const BookSelectionIntent& configuration, EntryCompletion completion) {
    // Since entry is static, the callback needs nothing of the provider itself.
    fetchBook(configuration,
              [completion = std::move(completion)](BookViewModel book) { completion(entry(book)); });
}

void BookProgressProvider::getTimeline(const BookSelectionIntent& configuration,
                                       TimelineCompletion completion) {
    fetchBook(configuration, [completion = std::move(completion)](BookViewModel book) {
        completion(WidgetTimeline{{entry(book)}, TimelineReloadPolicy::never()});
    });
}

// Each path calls the completion once: at the first missing result with the mock book, otherwise
// in the last callback. New branches must keep to this, since a caller may be waiting for the
// answer.
void BookProgressProvider::fetchBook(const BookSelectionIntent& configuration,
                                     std::function<void(BookViewModel)> completion) {
    // The repositories are held by the work itself, so a provider let go meanwhile still completes.
    auto progress = m_localProgressRepository;
    // Copied so that the callbacks do not reach into the provider's members, which may be gone by
    // then.
    auto mock = m_mockBook;
    WidgetBookQuery::fetch(
        m_localBookRepository, configuration, [progress, mock, completion](std::optional<Book> book) {
            if (!book) {
                completion(mock);
                return;
            }
            const QSizeF size(thumbnailWidth, thumbnailHeight);
            book->getThumbnailImageOrPlaceholder(
                size, QRectF(QPointF(0, 0), size), [progress, mock, completion](Book::ImageResult image) {
                    if (!image) {
                        completion(mock);
                        return;
                    }
                    // Book and thumbnail are copied out of the image result because the record
                    // callback needs them after this one may have returned.
                    const Book found = image->first;
                    const QImage thumbnail = image->second;
                    progress->fetchMostRecent(
                        found.id, [found, thumbnail, completion](platform::Result<Progress> record) {
                            // No record, or one that cannot be read, counts as nothing read.
                            completion(BookViewModel::fromBook(
                                found, thumbnail, record ? std::optional<Progress>(*record) : std::nullopt));
                        });
                });
        });
}

} // namespace shelvara

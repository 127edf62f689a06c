/*
 * Converts a stored book, its thumbnail and a reading record into the values the widget draws, and
 * derives the link and the fraction read from them. fromBook brings the page numbers into the
 * range of int; readingFraction lets the status decide first and looks at pages only for a book
 * being read.
 */
#include "widgets/BookViewModel.h"

#include "kit/model/BookLink.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace shelvara {

namespace {

// A stored page number as a whole number of pages: truncated toward zero, never negative, at most the
// largest int; NaN counts as 0.
int wholePages(double pages) {
    // Negated because every comparison with NaN is false: this form catches NaN, while pages <= 0
    // would let it through to the cast.
    if (!(pages > 0))
        return 0;
    constexpr double largest = std::numeric_limits<int>::max();
    // The limit is tested before the cast, since converting a double beyond int's range is
    // undefined; 12.9 becomes 12.
    return pages >= largest ? std::numeric_limits<int>::max() : int(std::trunc(pages));
}

} // namespace

std::optional<QUrl> BookViewModel::bookURL() const {
    return BookLink::openableUrl(id);
}

float BookViewModel::readingFraction() const {
    switch (readStatus) {
    case ReadStatus::read:
        return 1;
    case ReadStatus::toRead:
        return 0;
    case ReadStatus::reading:
        break;
    }
    // Keeps the division from a missing or zero count. 50 of 200 pages give 0.25; 250 of 200 give
    // 1.25, clamped to 1.
    if (!pages || *pages <= 0)
        return 0;
    return std::clamp(float(readPages) / float(*pages), 0.0f, 1.0f);
}

BookViewModel BookViewModel::fromBook(const Book& book, const QImage& thumbnail,
                                      const std::optional<Progress>& mostRecentRecord) {
    BookViewModel model;
    model.id = book.id;
    if (!thumbnail.isNull())
        model.image = thumbnail;
    model.title = book.title.value_or(QStringLiteral("-"));
    model.authors = book.authors();
    model.state = book.state;
    model.readStatus = book.readStatus;
    if (book.pageCount && *book.pageCount >= 0)
        model.pages = int(std::min<qint64>(*book.pageCount, std::numeric_limits<int>::max()));
    // Reads model.pages, so it must come after the page count is set.
    if (book.readStatus == ReadStatus::read)
        model.readPages = model.pages.value_or(0);
    else if (mostRecentRecord)
        model.readPages = wholePages(mostRecentRecord->endReadPages());
    model.rating = book.averageRating;
    return model;
}

} // namespace shelvara

#pragma once
// The book as the reading-progress widget draws it: cover thumbnail, title, author line, list, reading
// status, page count, pages read and rating, with the link a click opens and the fraction read (the
// entry's relevance). Built from a stored book by fromBook, or the stand-by book of the provider.

#include "kit/model/Book.h"
#include "kit/model/BookState.h"
#include "kit/model/Progress.h"
#include "kit/model/ReadStatus.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <optional>

namespace shelvara {

struct BookViewModel {
    QString id;
    std::optional<QImage> image;
    QString title;
    std::optional<QString> authors;
    BookState state = BookState::none;
    ReadStatus readStatus = ReadStatus::toRead;
    std::optional<int> pages;
    int readPages = 0;
    std::optional<double> rating;

    // "shelvara://book?id=" and the identifier, percent-encoded as the application reads it; nullopt for
    // an identifier the application would refuse (blank, too long, control characters).
    std::optional<QUrl> bookURL() const;
    // Read: 1; to read: 0; reading: pages read over the page count when there is a positive count, else 0.
    // Kept within 0 and 1, so pages read past the count make a finished book, not more than one.
    float readingFraction() const;

    // The view model of a stored book with its thumbnail and its most recent reading record: a read book
    // counts its whole page count as read, any other the record's end page (truncated; 0 without a
    // record). Stored values out of range are mended: a negative page count is no page count, page
    // numbers that are negative or not finite count as 0, and huge ones stop at the largest integer.
    static BookViewModel fromBook(const Book& book, const QImage& thumbnail,
                                  const std::optional<Progress>& mostRecentRecord);
};

} // namespace shelvara

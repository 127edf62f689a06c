/*
 * Writes books as semicolon-separated text, a header line followed by one record per book. Each
 * record is built by line(), which turns values into text and quotes them; csvText() collects the
 * records in one string, csvFile() in UTF-8 bytes with a chance to stop. Records are joined by
 * line feeds with none after the last, so an empty list gives the header alone.
 */
#include "kit/transfer/BookCsvWriter.h"

#include "kit/transfer/FileDateFormat.h"

#include <QStringList>
#include <charconv>
#include <cmath>

namespace shelvara {

// The columns stand in the order of the fields in line(); a change to one needs the same change in
// the other.
const QString BookCsvWriter::header = QStringLiteral(
    "createdAt;updatedAt;id;googleBooksId;goodreadsId;isbn10;isbn13;title;authors;language;publisher;"
    "categories;"
    "tags;releaseDate;startedReading;finishedReading;description;averageRating;pageCount;state;read;"
    "personalComment;readingStatus");

namespace {

// Seconds since the epoch with the milliseconds as decimals: 1500 ms becomes "1.5". An invalid
// date leaves the field empty.
QString seconds(const QDateTime& date) {
    if (!date.isValid())
        return {};
    return BookCsvWriter::number(static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0);
}

QString day(const std::optional<QDateTime>& date, const std::optional<QTimeZone>& zone) {
    return date ? FileDateFormat::format(*date, FileDateFormat::exportPattern, zone) : QString();
}

// Only the parts present are joined, so a lone surname gets no leading space.
QString authorsText(const Book& book) {
    QStringList authors;
    for (const Author& author : book.authorList) {
        QStringList parts;
        if (author.name())
            parts.append(*author.name());
        if (author.surname())
            parts.append(*author.surname());
        authors.append(parts.join(u' '));
    }
    return authors.join(u',');
}

QString tagsText(const Book& book) {
    QStringList tags;
    for (const Tag& tag : book.tagList)
        tags.append(tag.name());
    return tags.join(u',');
}

} // namespace

// Inner quotes are doubled, so say "hi" becomes "say ""hi""". An empty text still gives a pair of
// quotes.
QString BookCsvWriter::wrapped(const QString& text) {
    QString escaped = text;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

// Quotes are added only where the text would break the record: a;b becomes "a;b", while a,b stays
// as it is because the comma separates nothing here.
QString BookCsvWriter::plain(const QString& text) {
    for (const QChar c : text) {
        if (c == u';' || c == u'"' || c == u'\n' || c == u'\r')
            return wrapped(text);
    }
    return text;
}

QString BookCsvWriter::number(double value) {
    if (!std::isfinite(value))
        return {};
    // Fixed notation has no exponent, so very large or very small values grow long: the largest
    // double has 309 digits before the point, and the smallest ones need over 320 characters. Both
    // fit.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return {};
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Whole numbers keep a decimal part, so 4 is written as "4.0".
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

// Missing values keep their place as empty fields, so later columns do not shift. The reading
// status is written twice, under "read" and under "readingStatus".
QString BookCsvWriter::line(const Book& book, const std::optional<QTimeZone>& zone) {
    const QStringList fields = {
        seconds(book.createdAt()),
        seconds(book.updatedAt),
        plain(book.id),
        plain(book.googleId.value_or(QString())),
        plain(book.goodreadsId.value_or(QString())),
        plain(book.isbn10.value_or(QString())),
        plain(book.isbn13.value_or(QString())),
        wrapped(book.title.value_or(QString())),
        wrapped(authorsText(book)),
        wrapped(book.language.value_or(QString())),
        wrapped(book.publisher.value_or(QString())),
        wrapped(book.categories().value_or(QString())),
        wrapped(tagsText(book)),
        day(book.releaseDate, zone),
        day(book.startReadingDate, zone),
        day(book.endReadingDate, zone),
        wrapped(book.description.value_or(QString())),
        wrapped(book.averageRating ? number(*book.averageRating) : QString()),
        book.pageCount ? QString::number(*book.pageCount) : QString(),
        rawValue(book.state),
        rawValue(book.readStatus),
        wrapped(book.personalComment.value_or(QString())),
        rawValue(book.readStatus),
    };
    return fields.join(u';');
}

QString BookCsvWriter::csvText(const QList<Book>& books, const std::optional<QTimeZone>& zone) {
    QString text = header;
    for (const Book& book : books) {
        text += u'\n';
        text += line(book, zone);
    }
    return text;
}

std::optional<QByteArray> BookCsvWriter::csvFile(const QList<Book>& books, const StopRequest& stop,
                                                 const std::optional<QTimeZone>& zone) {
    // Some milliseconds of work between two asks.
    constexpr qsizetype booksBetweenAsks = 256;
    QByteArray file = header.toUtf8();
    for (qsizetype index = 0; index < books.size(); ++index) {
        // The first ask comes before any book is written, then at 256, 512 and so on: 600 books
        // ask three times, an empty list not at all. A stop drops the part already written.
        if (index % booksBetweenAsks == 0 && stop && stop())
            return std::nullopt;
        file += '\n';
        file += line(books[index], zone).toUtf8();
    }
    return file;
}

} // namespace shelvara

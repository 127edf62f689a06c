#pragma once
// Turns books into the text of the CSV export: a fixed header of 23 columns separated by semicolons,
// one line per book in the given order, lines joined by "\n" with no final line feed.

#include "kit/model/Book.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>

namespace shelvara {

class BookCsvWriter {
public:
    static const QString header;

    // Asked every few hundred books while a file is made: true stops it.
    using StopRequest = std::function<bool()>;

    // The whole file's text. Dates are days in the given zone (the local one by default).
    static QString csvText(const QList<Book>& books, const std::optional<QTimeZone>& zone = std::nullopt);
    // The whole file as written (the text in UTF-8), made line by line; none once `stop` answers true.
    static std::optional<QByteArray> csvFile(const QList<Book>& books, const StopRequest& stop,
                                             const std::optional<QTimeZone>& zone = std::nullopt);
    // One book's line, without line feed.
    static QString line(const Book& book, const std::optional<QTimeZone>& zone = std::nullopt);

    // A field always written between double quotes, inner quotes doubled.
    static QString wrapped(const QString& text);
    // A field written as it is, unless it holds a semicolon, a double quote or a line break: then it is
    // wrapped, so that no text can end a cell or a row early.
    static QString plain(const QString& text);
    // The shortest text that reads back to the same number, with ".0" for whole values; empty for a
    // number that is not finite.
    static QString number(double value);
};

} // namespace shelvara

#pragma once
// Reads the column names of a CSV file (comma first, semicolon when the comma gives fewer than two
// columns) and makes the first guess of which column feeds which book field, by aliases per field.

#include "kit/transfer/CsvParser.h"
#include "kit/transfer/ImportHeaders.h"
#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace shelvara {

class CsvHeaderRecognizer {
public:
    // The aliases of each field, in stored order; matching ignores letter case.
    static const QStringList titleHeaders;
    static const QStringList isbn10Headers;
    static const QStringList isbn13Headers;
    static const QStringList googleIdHeaders;
    static const QStringList goodreadsIdHeaders;
    static const QStringList authorListHeaders;
    static const QStringList categoriesHeaders;
    static const QStringList languageHeaders;
    static const QStringList publisherHeaders;
    static const QStringList releaseDateHeaders;
    static const QStringList descriptionHeaders;
    static const QStringList ratingHeaders;
    static const QStringList pagesHeaders;
    static const QStringList personalCommentHeaders;
    static const QStringList dateEndReadHeaders;
    static const QStringList dateStartReadHeaders;
    // The reading-status column is matched by this one name, letter case included.
    static const QString readingStatusHeader;

    // The reader the import uses for a decoded text: the comma reader when it finds at least two
    // columns, else the semicolon reader.
    static CsvParser readerFor(const QString& text, CsvParser::Keying keying = CsvParser::Keying::eager);
    // The separator that reader cuts cells at: a comma when it cuts the header line in two or more, else a
    // semicolon.
    static QString separatorOf(const QString& text);
    // The column names of the file, in file order, as the reader cut them (not trimmed, quotes kept).
    // LocalImportServiceError::notCsvFile for a file that cannot be CSV text (see CsvImportFile),
    // ::noHeaders when no column name results.
    static platform::Result<QStringList> csvHeaders(const QByteArray& data);
    // For each field, the earliest column (in file order) whose lower-cased name equals one of the
    // field's lower-cased aliases. An alias that several fields share (such as "isbn") only decides when
    // no column matches one of the field's own aliases, so "ISBN13" goes to isbn13 even after "ISBN".
    static ImportHeaders fillImportHeaders(const QStringList& headers);
};

} // namespace shelvara

/*
 * Decodes the bytes of an import file and maps its records in one pass over the text, before any
 * cell is cut. The checks run in order of cost: byte size, encoding, then the record scan, whose
 * findings decide on overlong records and on NUL characters in the header. The scan must agree
 * with CsvParser on where records end and which are blank, or the row and line numbers would point
 * at the wrong rows.
 */
#include "kit/transfer/CsvImportFile.h"

#include "kit/transfer/CsvText.h"
#include "kit/transfer/LocalImportServiceError.h"

namespace shelvara {

CsvImportFile::Records CsvImportFile::records(QStringView text) {
    Records records;
    qsizetype start = 0;
    qsizetype startLine = 1;
    qsizetype line = 1;
    bool oddQuotes = false;
    bool blank = true;
    bool nul = false;
    // Closes the record that ends before `end` (a line feed, or the end of the text). A carriage
    // return before the line feed belongs to the line end, as the reader reads "\r\n" as "\n".
    auto close = [&](qsizetype end, bool atLineFeed) {
        qsizetype length = end - start;
        bool isBlank = blank;
        // Tested again without the carriage return, which may be all that made the line look
        // non-blank.
        if (!isBlank && atLineFeed && length > 0 && text[end - 1] == u'\r') {
            isBlank = CsvText::isBlank(text.sliced(start, length - 1));
        }
        if (!isBlank) {
            if (nul)
                records.withNul.append(records.lines.size());
            // Only a strictly longer record replaces the longest, so the first of equals is the
            // one named.
            if (length > records.longestLength || records.longest < 0) {
                records.longest = records.lines.size();
                records.longestLength = length;
            }
            records.lines.append(startLine);
            records.starts.append(start);
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n') {
            ++line;
            if (!oddQuotes) {
                close(i, true);
                start = i + 1;
                startLine = line;
                blank = true;
                nul = false;
                continue;
            }
        } else if (c == u'"') {
            // A doubled quote inside a cell flips this twice and so leaves the parity as it was.
            oddQuotes = !oddQuotes;
        } else if (c.unicode() == 0) {
            nul = true;
        }
        if (blank && !CsvText::isBlank(c))
            blank = false;
    }
    // The last record has no line feed to close it. After a final line feed nothing remains, and
    // the blank remainder is not recorded.
    close(text.size(), false);
    records.endsInsideQuotes = oddQuotes;
    return records;
}

platform::Result<CsvImportFile::Decoded> CsvImportFile::read(const QByteArray& data) {
    // Checked before decoding, which would make a second, usually larger copy in UTF-16.
    if (data.size() > maximumFileBytes)
        return platform::fail(platform::Error(LocalImportServiceError::notCsvFile,
                                              QStringLiteral("the file is larger than an import can hold")));
    std::optional<QString> text = CsvText::decodeUtf8(data);
    if (!text)
        return platform::fail(platform::Error(LocalImportServiceError::notCsvFile,
                                              QStringLiteral("the file is not UTF-8 text")));
    Records found = records(*text);
    if (found.longestLength > maximumRecordLength) {
        const qsizetype line = found.lines.value(found.longest);
        const QString limit = QStringLiteral("%1 MiB").arg(maximumRecordLength / (1024 * 1024));
        // Record 0 is the header, so the index is also the number of the data row; blank lines are
        // not counted in it, hence the file line beside it.
        const QString where =
            found.longest == 0 ? QStringLiteral("the header line (line %1)").arg(line)
                               : QStringLiteral("row %1 (line %2 of the file)").arg(found.longest).arg(line);
        // Only the last record can be left open, so the hint appears only when that one is the
        // longest.
        const QString open = found.endsInsideQuotes && found.longest == found.lines.size() - 1
                                 ? QStringLiteral(", as a double quote opened there is never closed")
                                 : QString();
        return platform::fail(platform::Error(
            LocalImportServiceError::notCsvFile,
            QStringLiteral("the file holds a line too long for a CSV row: %1 is longer than the %2 a row may "
                           "hold%3")
                .arg(where, limit, open)));
    }
    // The indexes are in ascending order, so the first one tells whether the header is affected.
    if (!found.withNul.isEmpty() && found.withNul.first() == 0)
        return platform::fail(platform::Error(
            LocalImportServiceError::notCsvFile,
            QStringLiteral("the header line holds a NUL character, which no column name can hold")));
    // The records hold offsets, not views, so they stay valid when the text is moved.
    return Decoded{std::move(*text), std::move(found)};
}

platform::Result<QString> CsvImportFile::decode(const QByteArray& data) {
    auto decoded = read(data);
    if (!decoded)
        return platform::fail(decoded.error());
    return std::move(decoded->text);
}

} // namespace shelvara

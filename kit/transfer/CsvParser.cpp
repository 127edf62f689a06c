#include "kit/transfer/CsvParser.h"

#include "kit/transfer/CsvText.h"

namespace shelvara {

namespace {

// The quote-aware split, each piece handed to `take` as a view of the text.
template <class Take> void splitQuoteAware(QStringView text, QStringView separator, const Take& take) {
    if (separator.isEmpty()) {
        take(text);
        return;
    }
    // Walks the separator occurrences left to right. An element is closed at an occurrence only when
    // it holds an even number of quotes; otherwise the separator stays inside it. The parity of the
    // element is kept as the scan goes, so no text is counted twice.
    qsizetype elementStart = 0;
    qsizetype scanned = 0;
    bool oddQuotes = false;
    while (true) {
        const qsizetype found = text.indexOf(separator, scanned);
        const qsizetype pieceEnd = found < 0 ? text.size() : found;
        for (qsizetype i = scanned; i < pieceEnd; ++i) {
            if (text[i] == u'"')
                oddQuotes = !oddQuotes;
        }
        if (found < 0)
            break;
        if (!oddQuotes) {
            take(text.sliced(elementStart, found - elementStart));
            elementStart = found + separator.size();
        } else {
            // The separator itself may contain quotes; they belong to the element now.
            for (const QChar c : separator) {
                if (c == u'"')
                    oddQuotes = !oddQuotes;
            }
        }
        scanned = found + separator.size();
    }
    take(text.sliced(elementStart));
}

QStringList splitToStrings(QStringView text, QStringView separator, qsizetype expected = 0) {
    QStringList result;
    result.reserve(expected);
    splitQuoteAware(text, separator, [&result](QStringView piece) { result.append(piece.toString()); });
    return result;
}

} // namespace

QStringList CsvParser::quoteAwareSplit(const QString& text, const QString& separator) {
    return splitToStrings(text, separator);
}

QStringList CsvParser::headerCells(const QString& text, const QString& separator) {
    QStringView view(text);
    if (view.startsWith(QChar(0xFEFF)))
        view = view.sliced(1);
    // Records end at line feeds outside quotes; a carriage return before such a line feed belongs to
    // the line end, as the parser reads "\r\n" as "\n".
    qsizetype start = 0;
    bool oddQuotes = false;
    for (qsizetype i = 0; i <= view.size(); ++i) {
        if (i < view.size()) {
            if (view[i] == u'"')
                oddQuotes = !oddQuotes;
            if (view[i] != u'\n' || oddQuotes)
                continue;
        }
        QStringView record = view.sliced(start, i - start);
        if (i < view.size() && record.endsWith(u'\r'))
            record.chop(1);
        start = i + 1;
        QString normalised = record.toString();
        normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (!CsvText::isBlank(normalised))
            return quoteAwareSplit(normalised, separator);
    }
    return {};
}

CsvParser::CsvParser(const QString& text, const std::optional<QStringList>& headers)
    : CsvParser(text, QStringLiteral(","), headers) {}

CsvParser::KeyedRow CsvParser::keyedRow(const QStringList& headers, const QStringList& cells) {
    KeyedRow keyed;
    const qsizetype count = std::min(cells.size(), headers.size());
    // Room for every cell at once: growing the table on the way hashes every key again at each step.
    keyed.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (CsvText::isBlank(cells[i]))
            continue;
        keyed.insert(headers[i], cells[i]);
    }
    return keyed;
}

CsvParser::CsvParser(const QString& text, const QString& separator, const std::optional<QStringList>& headers,
                     Keying keying) {
    QString normalised = text;
    // A byte-order mark is never part of the first column's name.
    if (normalised.startsWith(QChar(0xFEFF)))
        normalised.remove(0, 1);
    if (normalised.contains(u'\r'))
        normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    // The records are cut as views of the text, and only their cells copied out; each record's cells are
    // made room for at once, as many as the record before had.
    QList<QStringList> records;
    qsizetype cellsBefore = 0;
    splitQuoteAware(normalised, u"\n", [&](QStringView record) {
        if (CsvText::isBlank(record))
            return;
        records.append(splitToStrings(record, separator, cellsBefore));
        cellsBefore = records.last().size();
    });
    normalised.clear();

    if (headers) {
        m_headers = *headers;
        m_rows = std::move(records);
    } else if (!records.isEmpty()) {
        m_headers = records.takeFirst();
        m_rows = std::move(records);
    }
    m_columnCount = m_headers.size();

    if (keying == Keying::byCaller)
        return;
    m_keyedRows.reserve(m_rows.size());
    for (const QStringList& row : std::as_const(m_rows))
        m_keyedRows.append(keyedRow(m_headers, row));
}

} // namespace shelvara

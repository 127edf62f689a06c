#pragma once
// Reader of delimited text: records, then cells, then rows keyed by column name. Loose dialect: a cell
// is cut at the separator only where the text cut so far holds an even number of double quotes, and
// cells reach the caller unchanged (quotes and surrounding blanks included); cleaning is the caller's.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace shelvara {

class CsvParser {
public:
    // One data row by column name, holding only its non-blank cells, untrimmed.
    using KeyedRow = QHash<QString, QString>;

    // Whether the constructor keys every row (keyedRows), or leaves that to the caller (keyedRow), who may
    // key many rows in parallel.
    enum class Keying { eager, byCaller };

    // Parses the whole text at once; cannot fail. Without given headers the first non-blank record is
    // the header line. An empty separator cuts nothing: each record is one cell.
    CsvParser(const QString& text, const QString& separator,
              const std::optional<QStringList>& headers = std::nullopt, Keying keying = Keying::eager);
    explicit CsvParser(const QString& text, const std::optional<QStringList>& headers = std::nullopt);

    const QStringList& headers() const { return m_headers; }
    const QList<KeyedRow>& keyedRows() const { return m_keyedRows; }
    const QList<QStringList>& rows() const { return m_rows; }
    qsizetype columnCount() const { return m_columnCount; }

    // One row's non-blank cells by column name (cells beyond the headers are left out).
    static KeyedRow keyedRow(const QStringList& headers, const QStringList& cells);
    // The quote-aware split of a text at a separator, as used for both records and cells. Linear in
    // the length of the text, however many separators a quoted field swallows.
    static QStringList quoteAwareSplit(const QString& text, const QString& separator);
    // The cells of the first non-blank record, as a parser without given headers would take them for
    // its headers; only the beginning of the text is read.
    static QStringList headerCells(const QString& text, const QString& separator);

private:
    qsizetype m_columnCount = 0;
    QStringList m_headers;
    QList<KeyedRow> m_keyedRows;
    QList<QStringList> m_rows;
};

} // namespace shelvara

#pragma once
// The text of a file offered for import, refused before any parsing when it cannot be a CSV file: bytes
// that are not UTF-8 text (binary data included), a file too large to hold, or a record (a line, or
// lines joined by an open quote) longer than any real one; and where its records start, for messages
// that name a row.

#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace shelvara {

class CsvImportFile {
public:
    static constexpr qsizetype maximumFileBytes = qsizetype(256) * 1024 * 1024;
    static constexpr qsizetype maximumRecordLength = qsizetype(1) * 1024 * 1024;

    // The records of a text as the reader cuts them (at line feeds outside double quotes, blank ones
    // left out): where each starts, and what the import cannot take in them.
    struct Records {
        // The file line (from 1) on which each non-blank record starts; the first is the header line.
        QList<qsizetype> lines;
        // Where in the text each of them starts.
        QList<qsizetype> starts;
        // The records (indexes into lines) that hold a NUL character.
        QList<qsizetype> withNul;
        // The longest record and its length.
        qsizetype longest = -1;
        qsizetype longestLength = 0;
        // The file ends inside a quoted cell: its last record was cut off.
        bool endsInsideQuotes = false;
    };
    struct Decoded {
        QString text;
        Records records;
    };

    // The decoded text with its records, or LocalImportServiceError::notCsvFile: not UTF-8, too large,
    // a record longer than maximumRecordLength (the message names the row and the limit), or a header
    // line that holds a NUL character. A NUL in a data row is left to the import, which leaves that row
    // out.
    static platform::Result<Decoded> read(const QByteArray& data);
    // The text alone.
    static platform::Result<QString> decode(const QByteArray& data);
    static Records records(QStringView text);
};

} // namespace shelvara

#pragma once
// The text of a file offered for import, refused before any parsing when it cannot be a CSV file: bytes
// that are not UTF-8 text (binary data included), a file too large to hold, or a record (a line, or
// lines joined by an open quote) longer than any real one.

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace shelvara {

class CsvImportFile {
public:
    static constexpr qsizetype maximumFileBytes = qsizetype(256) * 1024 * 1024;
    static constexpr qsizetype maximumRecordLength = qsizetype(1) * 1024 * 1024;

    // The decoded text, or LocalImportServiceError::notCsvFile.
    static platform::Result<QString> decode(const QByteArray& data);
    // The length of the longest record, cut at line feeds outside double quotes as the reader cuts them.
    static qsizetype longestRecord(QStringView text);
};

} // namespace shelvara

#include "kit/transfer/CsvImportFile.h"

#include "kit/transfer/CsvText.h"
#include "kit/transfer/LocalImportServiceError.h"

namespace shelvara {

qsizetype CsvImportFile::longestRecord(QStringView text) {
    qsizetype longest = 0;
    qsizetype start = 0;
    bool oddQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            oddQuotes = !oddQuotes;
        } else if (c == u'\n' && !oddQuotes) {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    return std::max(longest, text.size() - start);
}

platform::Result<QString> CsvImportFile::decode(const QByteArray& data) {
    if (data.size() > maximumFileBytes)
        return platform::fail(platform::Error(LocalImportServiceError::notCsvFile,
                                              QStringLiteral("the file is larger than an import can hold")));
    std::optional<QString> text = CsvText::decodeUtf8(data);
    if (!text)
        return platform::fail(platform::Error(LocalImportServiceError::notCsvFile,
                                              QStringLiteral("the file is not UTF-8 text")));
    if (longestRecord(*text) > maximumRecordLength)
        return platform::fail(
            platform::Error(LocalImportServiceError::notCsvFile,
                            QStringLiteral("the file holds a line too long for a CSV row")));
    return std::move(*text);
}

} // namespace shelvara

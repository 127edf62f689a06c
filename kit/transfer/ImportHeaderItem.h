#pragma once
// The seventeen book fields that a CSV import can fill; the raw values double as the string-table keys
// under which the application names each field.

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

enum class ImportHeaderItem {
    title,
    isbn10,
    isbn13,
    googleId,
    goodread,
    authorList,
    categories,
    publisher,
    releaseDate,
    description,
    rating,
    pages,
    readingStatus,
    personalComment,
    startedDate,
    finishedDate,
    language,
};

// "Title", "Isbn10", ... "Language".
QString rawValue(ImportHeaderItem item);
// The case whose raw value equals the text exactly (letter case included).
std::optional<ImportHeaderItem> importHeaderItemFromRawValue(const QString& rawValue);
// Every case, in declaration order.
const QList<ImportHeaderItem>& allImportHeaderItems();

} // namespace shelvara

/*
 * Turns each importable field into a fixed text and back. The switch holds the texts, the list
 * holds the fields, and the lookup joins them by walking the list and asking the switch for each
 * text. A new field therefore needs both a switch case and a list entry.
 */
#include "kit/transfer/ImportHeaderItem.h"

namespace shelvara {

QString rawValue(ImportHeaderItem item) {
    switch (item) {
    case ImportHeaderItem::title:
        return QStringLiteral("Title");
    case ImportHeaderItem::isbn10:
        return QStringLiteral("Isbn10");
    case ImportHeaderItem::isbn13:
        return QStringLiteral("Isbn13");
    case ImportHeaderItem::googleId:
        return QStringLiteral("GoogleId");
    case ImportHeaderItem::goodread:
        return QStringLiteral("Goodread");
    case ImportHeaderItem::authorList:
        return QStringLiteral("AuthorList");
    case ImportHeaderItem::categories:
        return QStringLiteral("Categories");
    case ImportHeaderItem::publisher:
        return QStringLiteral("Publisher");
    case ImportHeaderItem::releaseDate:
        return QStringLiteral("ReleaseDate");
    case ImportHeaderItem::description:
        return QStringLiteral("Description");
    case ImportHeaderItem::rating:
        return QStringLiteral("Rating");
    case ImportHeaderItem::pages:
        return QStringLiteral("Pages");
    case ImportHeaderItem::readingStatus:
        return QStringLiteral("ReadingStatus");
    case ImportHeaderItem::personalComment:
        return QStringLiteral("PersonalComment");
    case ImportHeaderItem::startedDate:
        return QStringLiteral("StartedDate");
    case ImportHeaderItem::finishedDate:
        return QStringLiteral("FinishedDate");
    case ImportHeaderItem::language:
        return QStringLiteral("Language");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. The
    // result is a null string, which compares equal to an empty one.
    return {};
}

const QList<ImportHeaderItem>& allImportHeaderItems() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // A field left out here would still have its text but could not be found from it.
    static const QList<ImportHeaderItem> all = {
        ImportHeaderItem::title,         ImportHeaderItem::isbn10,          ImportHeaderItem::isbn13,
        ImportHeaderItem::googleId,      ImportHeaderItem::goodread,        ImportHeaderItem::authorList,
        ImportHeaderItem::categories,    ImportHeaderItem::publisher,       ImportHeaderItem::releaseDate,
        ImportHeaderItem::description,   ImportHeaderItem::rating,          ImportHeaderItem::pages,
        ImportHeaderItem::readingStatus, ImportHeaderItem::personalComment, ImportHeaderItem::startedDate,
        ImportHeaderItem::finishedDate,  ImportHeaderItem::language,
    };
    return all;
}

std::optional<ImportHeaderItem> importHeaderItemFromRawValue(const QString& value) {
    for (const ImportHeaderItem item : allImportHeaderItems()) {
        // The comparison is exact: "Isbn10" finds isbn10, while "isbn10" or an empty text finds
        // nothing.
        if (rawValue(item) == value)
            return item;
    }
    return std::nullopt;
}

} // namespace shelvara

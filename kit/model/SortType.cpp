/*
 * Maps each sort field to its string-table key and looks up the text shown for it. The keys do not
 * always follow the enumerator names: byName uses "Title" and byPublicationDate uses
 * "ReleaseDate", so renaming an enumerator must leave the keys alone.
 */
#include "kit/model/SortType.h"

#include "platform/core/Localized.h"

namespace shelvara {

QString localizedStringKey(SortType type) {
    switch (type) {
    case SortType::byName:
        return QStringLiteral("Title");
    case SortType::byAuthor:
        return QStringLiteral("AuthorList");
    case SortType::bySeries:
        return QStringLiteral("Series");
    case SortType::byInsertionDate:
        return QStringLiteral("InsertionDate");
    case SortType::byPublicationDate:
        return QStringLiteral("ReleaseDate");
    case SortType::byReadingDate:
        return QStringLiteral("ReadingDate");
    case SortType::byRating:
        return QStringLiteral("Rating");
    }
    return QStringLiteral("Title");
}

QString localizedString(SortType type) {
    return platform::Localized::string(localizedStringKey(type));
}

} // namespace shelvara

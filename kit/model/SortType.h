#pragma once
// The book field a sort rule orders by. The integer raw value is what the sort preferences store.

#include <QHashFunctions>
#include <QString>
#include <array>
#include <optional>

namespace shelvara {

enum class SortType {
    byName = 0,
    byAuthor = 1,
    bySeries = 2,
    byInsertionDate = 3,
    byPublicationDate = 4,
    byReadingDate = 5,
    byRating = 6
};

inline constexpr std::array<SortType, 7> allSortTypes{
    SortType::byName,          SortType::byAuthor,          SortType::bySeries,
    SortType::byInsertionDate, SortType::byPublicationDate, SortType::byReadingDate,
    SortType::byRating};

inline qint64 rawValue(SortType type) {
    return static_cast<qint64>(type);
}
// The type for 0 to 6, nullopt for any other number.
inline std::optional<SortType> sortTypeFromRawValue(qint64 raw) {
    if (raw < 0 || raw > 6)
        return std::nullopt;
    return static_cast<SortType>(raw);
}

// The string-table key naming the field: "Title", "AuthorList", "Series", "InsertionDate", "ReleaseDate",
// "ReadingDate", "Rating".
QString localizedStringKey(SortType type);
QString localizedString(SortType type);

inline size_t qHash(SortType type, size_t seed = 0) {
    return ::qHash(static_cast<int>(type), seed);
}

} // namespace shelvara

#pragma once
// The five layouts of a book list. The integer raw value is what the layout preferences store; each layout
// has a localised name and a symbol for the layout picker.

#include <QHashFunctions>
#include <QIcon>
#include <QString>
#include <array>
#include <optional>

namespace shelvara {

enum class BookCell { standard = 0, compact = 1, littleCard = 2, bigCard = 3, list = 4 };

inline constexpr std::array<BookCell, 5> allBookCells{
    BookCell::standard, BookCell::compact, BookCell::littleCard, BookCell::bigCard, BookCell::list};

inline qint64 rawValue(BookCell cell) {
    return static_cast<qint64>(cell);
}
// The layout for 0 to 4, nullopt for every other number.
inline std::optional<BookCell> bookCellFromRawValue(qint64 raw) {
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return static_cast<BookCell>(raw);
}

// The string-table key of the layout's name: "StandardLayout", "CompactLayout", "LittleCardLayout",
// "BigCardLayout", "ListLayout".
QString localizedStringKey(BookCell cell);
// The layout's name from the string tables (the key itself when untranslated).
QString localizedString(BookCell cell);
// "rectangle", "rectangle.grid.1x2", "rectangle.grid.3x2", "rectangle.grid.2x2", "list.dash".
QString symbolName(BookCell cell);
// The symbol of the layout from the kit's icon set; nullopt when the set has no such symbol.
std::optional<QIcon> image(BookCell cell);

inline size_t qHash(BookCell cell, size_t seed = 0) {
    return ::qHash(static_cast<int>(cell), seed);
}

} // namespace shelvara

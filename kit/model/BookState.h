#pragma once
// Where a book lives: in no list, in the wishlist or in the library. The raw texts are what the store
// keeps in a book's state attribute.

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace shelvara {

enum class BookState { none, wishlist, library };

// "NONE", "WISHLIST", "BOOKSHELF".
inline QString rawValue(BookState state) {
    switch (state) {
    case BookState::wishlist:
        return QStringLiteral("WISHLIST");
    case BookState::library:
        return QStringLiteral("BOOKSHELF");
    case BookState::none:
        break;
    }
    return QStringLiteral("NONE");
}

// The case whose raw text equals the given text exactly (case-sensitive), nullopt for any other text.
inline std::optional<BookState> bookStateFromRawValue(const QString& raw) {
    if (raw == u"NONE")
        return BookState::none;
    if (raw == u"WISHLIST")
        return BookState::wishlist;
    if (raw == u"BOOKSHELF")
        return BookState::library;
    return std::nullopt;
}

inline size_t qHash(BookState state, size_t seed = 0) {
    return ::qHash(rawValue(state), seed);
}

} // namespace shelvara

#pragma once
// The list of a book as the intent schema carries it: raw value 0 means not set, 1 the library, 2 the
// wishlist. Requests and answers use the raw values.

#include <QtGlobal>
#include <optional>

namespace shelvara {

enum class INBookState { unknown = 0, library = 1, wishlist = 2 };

// The case of raw value 0 to 2; nullopt for any other number.
inline std::optional<INBookState> inBookStateFromRawValue(qint64 raw) {
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<INBookState>(raw);
}

} // namespace shelvara

#pragma once
// Why a number given to an intent cannot be used: the reasons of the rating, the page count and the page
// reached. Resolution answers carry the raw values.

#include <QtGlobal>
#include <optional>

namespace shelvara {

enum class BookModifyDetailsRatingUnsupportedReason {
    negativeNumbersNotSupported = 1,
    greaterThanMaximumValue = 2,
    lessThanMinimumValue = 3
};

enum class BookModifyDetailsPagesUnsupportedReason {
    negativeNumbersNotSupported = 1,
    greaterThanMaximumValue = 2,
    lessThanMinimumValue = 3
};

enum class BookUpdateProgressPageUnsupportedReason {
    negativeNumbersNotSupported = 1,
    greaterThanMaximumValue = 2,
    lessThanMinimumValue = 3,
    // The chosen book has no page count to check the page against.
    noPageCount = 4
};

// The reason of raw value 1 to 3 (1 to 4 for the page); nullopt for any other number, 0 included.
inline std::optional<BookModifyDetailsRatingUnsupportedReason>
ratingUnsupportedReasonFromRawValue(qint64 raw) {
    if (raw < 1 || raw > 3)
        return std::nullopt;
    return static_cast<BookModifyDetailsRatingUnsupportedReason>(raw);
}

inline std::optional<BookModifyDetailsPagesUnsupportedReason> pagesUnsupportedReasonFromRawValue(qint64 raw) {
    if (raw < 1 || raw > 3)
        return std::nullopt;
    return static_cast<BookModifyDetailsPagesUnsupportedReason>(raw);
}

inline std::optional<BookUpdateProgressPageUnsupportedReason> pageUnsupportedReasonFromRawValue(qint64 raw) {
    if (raw < 1 || raw > 4)
        return std::nullopt;
    return static_cast<BookUpdateProgressPageUnsupportedReason>(raw);
}

} // namespace shelvara

#pragma once
// The list a book is in, as a status symbol: an orange book for the library, a red bookmark for the
// wishlist, nothing for neither.

#include "kit/model/BookState.h"
#include "widgets/StatusSymbol.h"

#include <optional>

namespace shelvara {

struct BookStateView {
    BookState state = BookState::none;

    std::optional<StatusSymbol> body() const;
};

} // namespace shelvara

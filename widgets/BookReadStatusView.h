#pragma once
// A book's reading status as a status symbol: a green check mark for read, white glasses for reading,
// nothing for to read.

#include "kit/model/ReadStatus.h"
#include "widgets/StatusSymbol.h"

#include <optional>

namespace shelvara {

struct BookReadStatusView {
    ReadStatus readStatus = ReadStatus::toRead;

    std::optional<StatusSymbol> body() const;
};

} // namespace shelvara

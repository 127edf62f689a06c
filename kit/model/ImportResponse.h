#pragma once
// The counts of a bulk insert or of an import: rows or books offered, stored, and not stored.
// Kept with the model because both the book repository (bulk insert) and the import build it.

#include <cstdint>

namespace shelvara {

struct ImportResponse {
    std::int64_t total = 0;
    std::int64_t success = 0;
    std::int64_t failure = 0;

    bool operator==(const ImportResponse&) const = default;
};

} // namespace shelvara

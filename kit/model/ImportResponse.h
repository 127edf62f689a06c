#pragma once
// The counts of a bulk insert or of an import: rows or books offered, stored, and not stored, with what
// the import has to tell about rows it left out. Kept with the model because both the book repository
// (bulk insert) and the import build it.

#include <QStringList>
#include <cstdint>
#include <utility>

namespace shelvara {

struct ImportResponse {
    ImportResponse() = default;
    ImportResponse(std::int64_t total, std::int64_t success, std::int64_t failure, QStringList notes = {})
        : total(total), success(success), failure(failure), notes(std::move(notes)) {}

    std::int64_t total = 0;
    std::int64_t success = 0;
    std::int64_t failure = 0;
    // One sentence per row left out for a reason the user can mend (which row, and why), and one per reason
    // the store did not take books (how many, and why).
    QStringList notes;

    bool operator==(const ImportResponse&) const = default;
};

} // namespace shelvara

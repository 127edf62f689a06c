#pragma once
// Decides an imported book's read status and its list (wishlist or library) from columns with fixed
// names, among them those of Goodreads exports.

#include "kit/model/BookState.h"
#include "kit/model/ReadStatus.h"
#include "kit/transfer/CsvParser.h"

#include <QString>
#include <optional>

namespace shelvara {

class ImportStatusResolver {
public:
    // Looks, in order, at "readingStatus", "Bookshelves", "Exclusive Shelf", "Status",
    // "Started Reading" with "Finished Reading", "Date Read", "Read Count" and "read"; to read when none
    // decides.
    static ReadStatus readStatus(const CsvParser::KeyedRow& row);
    // The column of the reading state ("true" wishlist, "false" library), then "Wish List" likewise, then
    // a "state" raw value; library otherwise.
    static BookState state(const CsvParser::KeyedRow& row, const std::optional<QString>& readStateColumn);
};

} // namespace shelvara

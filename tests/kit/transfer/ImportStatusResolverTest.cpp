// Read status and list of an imported book, from the columns with fixed names.

#include "kit/transfer/ImportStatusResolver.h"

#include <gtest/gtest.h>

using shelvara::BookState;
using shelvara::CsvParser;
using shelvara::ImportStatusResolver;
using shelvara::ReadStatus;

namespace {

// Builds a row from literals, so that a case can name just the columns it needs; an empty list
// gives a row with no columns.
CsvParser::KeyedRow row(std::initializer_list<std::pair<const char*, const char*>> cells) {
    CsvParser::KeyedRow out;
    for (const auto& [column, value] : cells)
        out.insert(QString::fromUtf8(column), QString::fromUtf8(value));
    return out;
}

} // namespace

// The columns are asked in turn, and the first with a value it recognises decides: readingStatus,
// then Bookshelves, then Exclusive Shelf, with dates and counts behind them. When nothing decides,
// the book is to be read.
TEST(ImportStatusResolver, ReadStatusRules) {
    struct Case {
        const char* name;
        CsvParser::KeyedRow row;
        ReadStatus expected;
    };
    // In the third case "Read" is no known readingStatus because of its capital, so the search
    // goes on and the Date Read makes the book read. A start without a finish decides nothing:
    // alone it ends as to-read, and with a Read Count of 2 as read. A count of 0 doesn't settle
    // the matter either, since a later read column holding "true" still wins; that column accepts
    // "true", and "yes" leaves the book to read. Status ignores case, and a value other than
    // unread counts as read.
    const Case cases[] = {
        {"empty", row({}), ReadStatus::toRead},
        {"readingStatus", row({{"readingStatus", " reading "}}), ReadStatus::reading},
        {"readingStatusUnknownGoesOn", row({{"readingStatus", "Read"}, {"Date Read", "2020/01/01"}}),
         ReadStatus::read},
        {"exclusiveShelf", row({{"Exclusive Shelf", "currently-reading"}}), ReadStatus::reading},
        // "Bookshelves" lists every shelf of the book; a value the rule does not know leaves the decision
        // to the exclusive shelf.
        {"unknownBookshelvesGivesWayToExclusiveShelf",
         row({{"Bookshelves", "favourites"}, {"Exclusive Shelf", "to-read"}, {"Date Read", "2020/01/01"}}),
         ReadStatus::toRead},
        {"currentlyReadingAmongOtherShelves",
         row({{"Bookshelves", "currently-reading, non-fiction"},
              {"Exclusive Shelf", "currently-reading"},
              {"Date Read", "2020/01/01"}}),
         ReadStatus::reading},
        {"readAmongOtherShelves",
         row({{"Bookshelves", "read, favourites"}, {"Exclusive Shelf", "read"}, {"Read Count", "0"}}),
         ReadStatus::read},
        {"toReadAmongOtherShelves",
         row({{"Bookshelves", "to-read, sci-fi"}, {"Exclusive Shelf", "to-read"}, {"Read Count", "1"}}),
         ReadStatus::toRead},
        {"readingStatusBeatsShelves",
         row({{"readingStatus", "to-read"},
              {"Bookshelves", "currently-reading, non-fiction"},
              {"Exclusive Shelf", "currently-reading"}}),
         ReadStatus::toRead},
        {"unknownReadingStatusThenShelves",
         row({{"readingStatus", "finished"},
              {"Bookshelves", "currently-reading, non-fiction"},
              {"Exclusive Shelf", "currently-reading"}}),
         ReadStatus::reading},
        {"bookshelvesKnownBeatsExclusiveShelf",
         row({{"Bookshelves", "read"}, {"Exclusive Shelf", "to-read"}}), ReadStatus::read},
        {"neitherShelfKnownGoesOn",
         row({{"Bookshelves", "favourites"}, {"Exclusive Shelf", "owned"}, {"Date Read", "2020/01/01"}}),
         ReadStatus::read},
        {"bookshelvesToRead", row({{"Bookshelves", "to-read"}, {"Read Count", "1"}}), ReadStatus::toRead},
        {"statusUnreadAnyCase", row({{"Status", "UnRead"}}), ReadStatus::toRead},
        {"statusOther", row({{"Status", "done"}}), ReadStatus::read},
        {"startedAndFinished", row({{"Started Reading", "x"}, {"Finished Reading", "y"}}), ReadStatus::read},
        {"startedOnlyGoesOn", row({{"Started Reading", "x"}, {"Read Count", "2"}}), ReadStatus::read},
        {"startedOnlyThenNothing", row({{"Started Reading", "x"}}), ReadStatus::toRead},
        {"readCountZero", row({{"Read Count", "0"}}), ReadStatus::toRead},
        {"readCountZeroThenRead", row({{"Read Count", "0"}, {"read", "true"}}), ReadStatus::read},
        {"readFalse", row({{"read", "yes"}}), ReadStatus::toRead},
        {"unrelatedColumns", row({{"Title", "Dune"}}), ReadStatus::toRead},
    };
    for (const Case& c : cases) {
        // Names the case in a failure, as all of them share the one check below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportStatusResolver::readStatus(c.row), c.expected);
    }
}

// The chosen column is asked first, then "Wish List", then "state"; a book that none of them
// settles goes to the library.
TEST(ImportStatusResolver, StateRules) {
    const std::optional<QString> column = QStringLiteral("readingStatus");
    struct Case {
        const char* name;
        CsvParser::KeyedRow row;
        // The name of the column to ask first, or no value when none is chosen.
        std::optional<QString> column;
        BookState expected;
    };
    // In the chosen column, "true" means the wishlist and "false" the library, and a false there
    // overrides a true "Wish List". Without a chosen column the readingStatus cell is ignored,
    // even when it says true. The state column must match its raw value exactly, so "wishlist" in
    // lower case falls back to the library. In the last case the chosen column holds "read", which
    // is neither true nor false, so the state column decides.
    const Case cases[] = {
        {"nothing", row({}), column, BookState::library},
        {"columnTrue", row({{"readingStatus", " true"}}), column, BookState::wishlist},
        {"columnFalseBeatsWishList", row({{"readingStatus", "false"}, {"Wish List", "true"}}), column,
         BookState::library},
        {"wishListBeatsState", row({{"Wish List", "true"}, {"state", "BOOKSHELF"}}), column,
         BookState::wishlist},
        {"wishListWithoutColumn", row({{"readingStatus", "true"}, {"Wish List", "false"}}), std::nullopt,
         BookState::library},
        {"stateRaw", row({{"state", "WISHLIST"}}), column, BookState::wishlist},
        {"stateNone", row({{"state", "NONE"}}), column, BookState::none},
        {"stateUnknown", row({{"state", "wishlist"}}), column, BookState::library},
        {"exportedRow", row({{"readingStatus", "read"}, {"state", "WISHLIST"}}), column, BookState::wishlist},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportStatusResolver::state(c.row, c.column), c.expected);
    }
}

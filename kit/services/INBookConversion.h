#pragma once
// Turns the library's values into the intent schema's objects: a full or light book into an INBook, and
// its authors, categories, tags and series into their intent objects (identifier the stored record's id,
// display string its name). Dates become the year, month and day in the calendar's time zone. Pure
// functions: they read the value and make new objects.

#include "kit/model/Author.h"
#include "kit/model/Book.h"
#include "kit/model/BookState.h"
#include "kit/model/Category.h"
#include "kit/model/INAuthor.h"
#include "kit/model/INBook.h"
#include "kit/model/INBookState.h"
#include "kit/model/INCategory.h"
#include "kit/model/INReadStatus.h"
#include "kit/model/INSeries.h"
#include "kit/model/INTag.h"
#include "kit/model/ReadStatus.h"
#include "kit/model/Series.h"
#include "kit/model/Tag.h"
#include "kit/persistence/BookLite.h"
#include "kit/services/UserCalendar.h"

#include <optional>

namespace shelvara {

INBook makeINBook(const Book& book, const UserCalendar& calendar);
INBook makeINBookFromLite(const BookLite& book, const UserCalendar& calendar);

// The custom id property and the tag colour stay unset: stored identifiers travel as object identifiers.
INAuthor makeINAuthor(const Author& author);
INCategory makeINCategory(const Category& category);
INTag makeINTag(const Tag& tag);
INSeries makeINSeries(const Series& series);

// Library 1, wishlist 2; none stays unknown (0).
INBookState makeINBookState(BookState state);
// To read 1, reading 2, read 3.
INReadStatus makeINReadStatus(ReadStatus status);
// The library values of the schema's cases; nullopt for unknown.
std::optional<BookState> bookStateFromIntent(INBookState state);
std::optional<ReadStatus> readStatusFromIntent(INReadStatus status);

} // namespace shelvara

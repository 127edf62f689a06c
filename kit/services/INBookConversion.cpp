/*
 * Copies library books and their parts into intent objects. A full book and a light one are first
 * reduced to the same set of fields, so that a single function, intentBook, fills the INBook for
 * both; it calls the small converters for authors, categories, tags, series and the two enums. The
 * functions at the end go the other way, from intent enums to library values, and can come back
 * empty. Nothing is shared or stored between calls.
 */
#include "kit/services/INBookConversion.h"

namespace shelvara {

namespace {

// The fields the conversion reads, shared by Book and BookLite.
struct IntentBookFields {
    // The members are references, so that gathering them copies no strings or lists. An instance
    // must therefore not outlive the call it is built for: both callers create it inside the
    // argument list of intentBook, where even an accessor's temporary lives until the call has
    // returned.
    const QString& id;
    const std::optional<QString>& title;
    const std::optional<QString>& description;
    const QList<Author>& authorList;
    const std::optional<double>& averageRating;
    const std::optional<QString>& isbn10;
    const std::optional<QString>& isbn13;
    const std::optional<QString>& googleId;
    const std::optional<QString>& goodreadsId;
    const std::optional<QString>& publisher;
    const std::optional<QDateTime>& releaseDate;
    const std::optional<QDateTime>& startReadingDate;
    const std::optional<QDateTime>& endReadingDate;
    const std::optional<qint64>& pageCount;
    const std::optional<QString>& personalComment;
    const QList<QString>& quoteList;
    const QList<Category>& categoryList;
    const QList<Tag>& tagList;
    const std::optional<Series>& series;
    BookState state;
    ReadStatus readStatus;
};

// An absent date stays absent. The time zone decides which day a moment falls on: 23:30 UTC on 31
// March becomes 1 April in a zone two hours ahead.
std::optional<DateComponents> intentDateComponents(const std::optional<QDateTime>& date,
                                                   const UserCalendar& calendar) {
    if (!date)
        return std::nullopt;
    return DateComponents::fromDate(*date, calendar.timeZone());
}

INBook intentBook(const IntentBookFields& book, const UserCalendar& calendar) {
    // The display string cannot be absent, so a book without a title gets an empty one here, while
    // the title property set below stays unset and keeps the difference visible.
    INBook object(book.id, book.title.value_or(QString()));
    // Unlike the authors, categories, tags and series, a book carries its identifier in its own id
    // property as well as in the object identifier.
    object.id = book.id;
    object.title = book.title;
    object.bookDescription = book.description;
    QList<INAuthor> authors;
    authors.reserve(book.authorList.size());
    for (const Author& author : book.authorList)
        authors.append(makeINAuthor(author));
    object.authors = std::move(authors);
    object.rating = book.averageRating;
    object.isbn10 = book.isbn10;
    object.isbn13 = book.isbn13;
    object.googleId = book.googleId;
    object.goodreadsId = book.goodreadsId;
    object.publisher = book.publisher;
    object.releaseDate = intentDateComponents(book.releaseDate, calendar);
    object.startReadingDate = intentDateComponents(book.startReadingDate, calendar);
    object.endReadingDate = intentDateComponents(book.endReadingDate, calendar);
    object.pages = book.pageCount;
    object.personalComment = book.personalComment;
    object.quotes = book.quoteList;
    QList<INCategory> categories;
    categories.reserve(book.categoryList.size());
    for (const Category& category : book.categoryList)
        categories.append(makeINCategory(category));
    object.categories = std::move(categories);
    QList<INTag> tags;
    tags.reserve(book.tagList.size());
    for (const Tag& tag : book.tagList)
        tags.append(makeINTag(tag));
    object.tags = std::move(tags);
    // Without a series the property keeps the value that the constructor gave it.
    if (book.series)
        object.series = makeINSeries(*book.series);
    object.state = makeINBookState(book.state);
    object.readStatus = makeINReadStatus(book.readStatus);
    return object;
}

} // namespace

INBook makeINBook(const Book& book, const UserCalendar& calendar) {
    // The values are matched to the fields of IntentBookFields by position alone. Neighbours of
    // the same type, such as isbn10 and isbn13, would swap without a compile error, so a change of
    // order there must be repeated in both callers.
    return intentBook({book.id,
                       book.title,
                       book.description,
                       book.authorList,
                       book.averageRating,
                       book.isbn10,
                       book.isbn13,
                       book.googleId,
                       book.goodreadsId,
                       book.publisher,
                       book.releaseDate,
                       book.startReadingDate,
                       book.endReadingDate,
                       book.pageCount,
                       book.personalComment,
                       book.quoteList,
                       book.categoryList,
                       book.tagList,
                       book.series,
                       book.state,
                       book.readStatus},
                      calendar);
}

INBook makeINBookFromLite(const BookLite& book, const UserCalendar& calendar) {
    return intentBook({book.id(),
                       book.title(),
                       book.description(),
                       book.authorList(),
                       book.averageRating(),
                       book.isbn10(),
                       book.isbn13(),
                       book.googleId(),
                       book.goodreadsId(),
                       book.publisher(),
                       book.releaseDate(),
                       book.startReadingDate(),
                       book.endReadingDate(),
                       book.pageCount(),
                       book.personalComment(),
                       book.quoteList(),
                       book.categoryList(),
                       book.tagList(),
                       book.series(),
                       book.state(),
                       book.readStatus()},
                      calendar);
}

INAuthor makeINAuthor(const Author& author) {
    // The display string is the complete name, whereas the name and surname properties keep the
    // separate parts.
    INAuthor object(author.id(), author.completeNameSurname());
    object.name = author.name();
    object.surname = author.surname();
    return object;
}

INCategory makeINCategory(const Category& category) {
    INCategory object(category.id(), category.name());
    object.name = category.name();
    return object;
}

INTag makeINTag(const Tag& tag) {
    INTag object(tag.id(), tag.name());
    object.name = tag.name();
    return object;
}

INSeries makeINSeries(const Series& series) {
    INSeries object(series.id(), series.name());
    object.name = series.name();
    return object;
}

INBookState makeINBookState(BookState state) {
    // The switch has no default label, so a compiler that checks enum coverage can point out a
    // state added later. The none state leaves the switch and ends as unknown.
    switch (state) {
    case BookState::library:
        return INBookState::library;
    case BookState::wishlist:
        return INBookState::wishlist;
    case BookState::none:
        break;
    }
    return INBookState::unknown;
}

INReadStatus makeINReadStatus(ReadStatus status) {
    // Any status other than reading or read ends as toRead, so this direction does not produce
    // unknown.
    switch (status) {
    case ReadStatus::reading:
        return INReadStatus::reading;
    case ReadStatus::read:
        return INReadStatus::read;
    case ReadStatus::toRead:
        break;
    }
    return INReadStatus::toRead;
}

std::optional<BookState> bookStateFromIntent(INBookState state) {
    // Library and wishlist survive a round trip through makeINBookState; BookState::none does not,
    // since it becomes unknown there and nullopt here. Callers have to handle the empty result.
    switch (state) {
    case INBookState::library:
        return BookState::library;
    case INBookState::wishlist:
        return BookState::wishlist;
    case INBookState::unknown:
        break;
    }
    return std::nullopt;
}

std::optional<ReadStatus> readStatusFromIntent(INReadStatus status) {
    // An unknown status is reported as nullopt and not taken for toRead, so a caller can tell a
    // missing choice from a chosen one. The three library values come back unchanged from
    // makeINReadStatus.
    switch (status) {
    case INReadStatus::toRead:
        return ReadStatus::toRead;
    case INReadStatus::reading:
        return ReadStatus::reading;
    case INReadStatus::read:
        return ReadStatus::read;
    case INReadStatus::unknown:
        break;
    }
    return std::nullopt;
}

} // namespace shelvara

/*
 * Pins down what makes two books equal, how one book takes data from another, and which values are
 * derived from stored fields. A helper builds a richly filled book that the equality, copy, merge
 * and overwrite tests start from, while the others begin with a nearly blank one. Equality and
 * hash are checked side by side, because a hashed set needs equal books to hash alike. Three ways
 * of combining books are kept apart: filling gaps, replacing catalogue fields, and applying the
 * difference between two versions to a third. The tests share no mutable state, so they can run in
 * any order.
 */
#include "kit/model/Book.h"
#include "kit/model/ImageHelpers.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {

// One constant serves optional fields of different value types: assigning it clears a field, and
// comparing with it asks for absence. It is unrelated to BookState::none, which is a real state.
constexpr std::nullopt_t none = std::nullopt;
// Wraps the string in an optional so that it can be compared directly with optional fields. The
// result is present whatever the text, so it never equals none.
std::optional<QString> text(const char* value) {
    return QString::fromUtf8(value);
}

// The anchors make the whole string match, so braces around the identifier or lower-case hex
// digits fail the check. The pattern is static and is therefore built once for the many calls.
bool isUuid(const QString& id) {
    static const QRegularExpression shape(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return shape.match(id).hasMatch();
}

// The fill matters: a new QImage has uninitialised pixels, so without it two images of the same
// size could differ and comparisons would be unpredictable.
QImage solid(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// A book with every identity field filled, for equality tests.
Book fullBook() {
    Book book(QStringLiteral("B-1"), nullptr);
    book.googleId = QStringLiteral("g1");
    book.goodreadsId = QStringLiteral("42");
    book.isbn10 = QStringLiteral("0000000000");
    book.isbn13 = QStringLiteral("9780000000000");
    book.title = QStringLiteral("Title");
    book.authorList = {Author(QStringLiteral("a1"), QStringLiteral("Anna"), QStringLiteral("Rossi"))};
    book.categoryList = {Category(QStringLiteral("c1"), QStringLiteral("Fiction"))};
    book.language = QStringLiteral("en");
    book.publisher = QStringLiteral("Pub");
    // Fixed instants instead of the current time keep the values the same on each call. They rise
    // from release to start, end and loan, so no two date fields hold the same value and a mix-up
    // between them would show.
    book.releaseDate = QDateTime::fromMSecsSinceEpoch(1'000'000'000'000);
    book.startReadingDate = QDateTime::fromMSecsSinceEpoch(1'100'000'000'000);
    book.endReadingDate = QDateTime::fromMSecsSinceEpoch(1'200'000'000'000);
    book.description = QStringLiteral("About");
    book.remoteImageUrl = QStringLiteral("https://example.invalid/c.jpg");
    book.thumbnailRemoteImageUrl = QStringLiteral("https://example.invalid/t.jpg");
    book.googleBookUrlString = QStringLiteral("https://books.example.invalid/1");
    book.goodreadsUrlString = QStringLiteral("https://goodreads.example.invalid/1");
    book.averageRating = 4.5;
    book.pageCount = 300;
    book.state = BookState::library;
    book.readStatus = ReadStatus::reading;
    book.personalComment = QStringLiteral("Nice");
    // Two tags are needed because the equality test swaps positions 0 and 1 to show that order
    // counts. Their book counts, 1 and 2, matter too: that test changes the first to 99 and
    // expects no effect.
    book.tagList = {Tag(QStringLiteral("t1"), QStringLiteral("alpha"), 1),
                    Tag(QStringLiteral("t2"), QStringLiteral("beta"), 2)};
    book.series = Series(QStringLiteral("s1"), QStringLiteral("Saga"));
    book.quoteList = {QStringLiteral("q1"), QStringLiteral("q2")};
    book.loaned = Contact(QStringLiteral("p1"), QStringLiteral("Lea"), none, 1);
    book.loanedDate = QDateTime::fromMSecsSinceEpoch(1'300'000'000'000);
    // The image goes through a setter and is read back with localImage(), unlike the plain fields
    // above. Its 4 by 4 size differs from the 8 by 8 image used later as a changed cover.
    book.setImage(solid(4, 4));
    return book;
}

} // namespace

TEST(Book, EmptyBookFromAnIdentifier) {
    const Book kept(QStringLiteral("ID-7"), nullptr);
    EXPECT_EQ(kept.id, QStringLiteral("ID-7"));
    EXPECT_EQ(kept.state, BookState::none);
    EXPECT_EQ(kept.readStatus, ReadStatus::toRead);
    EXPECT_TRUE(kept.authorList.isEmpty() && kept.categoryList.isEmpty() && kept.tagList.isEmpty() &&
                kept.quoteList.isEmpty());
    EXPECT_FALSE(kept.title || kept.isbn13 || kept.pageCount || kept.averageRating || kept.localImage() ||
                 kept.series || kept.loaned || kept.releaseDate);
    // Less-or-equal rather than less, because both times may fall on the same clock reading when
    // the book is built.
    EXPECT_LE(kept.createdAt(), kept.updatedAt);

    // Absent, empty and blank identifiers all get a fresh UUID, so unrelated books never share one.
    for (const std::optional<QString>& id : {std::optional<QString>(), text(""), text("   "), text("\t")}) {
        const Book book(id, nullptr);
        EXPECT_TRUE(isUuid(book.id)) << book.id.toStdString();
    }
    // The format check alone would pass if a constant UUID were returned, so two books built from
    // the same input must also differ.
    EXPECT_NE(Book(text(""), nullptr).id, Book(text(""), nullptr).id);
    // A real identifier is kept as given, surrounding spaces included.
    EXPECT_EQ(Book(text(" 12 "), nullptr).id, QStringLiteral(" 12 "));
}

// A book made from a state receives no identifier from the caller, so it must generate one, and
// two such books must not share it.
TEST(Book, EmptyBookInAState) {
    const Book a(BookState::wishlist, nullptr);
    const Book b(BookState::wishlist, nullptr);
    EXPECT_EQ(a.state, BookState::wishlist);
    EXPECT_EQ(a.readStatus, ReadStatus::toRead);
    EXPECT_TRUE(isUuid(a.id));
    EXPECT_NE(a.id, b.id);
}

// With no authors the joined text is absent, not merely empty, and callers can tell the two apart.
// The same holds for categories.
TEST(Book, DerivedAuthorsAndCategories) {
    Book book(BookState::none, nullptr);
    EXPECT_EQ(book.authors(), none);
    EXPECT_EQ(book.categories(), none);

    struct Case {
        QList<Author> authors;
        const char* expected;
    };
    // Names are joined with a comma and a space, and nameless authors still take a place: three of
    // them leave two separators, ", , ". An absent first name adds nothing, giving "Verdi", but a
    // present, empty one still brings the space before the surname, giving " Rossi".
    const Case cases[] = {
        {{Author(QStringLiteral("1"), QStringLiteral("Anna"), QStringLiteral("Rossi")),
          Author(QStringLiteral("2"), none, QStringLiteral("Verdi"))},
         "Anna Rossi, Verdi"},
        {{Author(QStringLiteral("1"))}, ""},
        {{Author(QStringLiteral("1")), Author(QStringLiteral("2")), Author(QStringLiteral("3"))}, ", , "},
        {{Author(QStringLiteral("1"), QString(), QStringLiteral("Rossi"))}, " Rossi"},
    };
    for (const Case& c : cases) {
        // The same book is reused with a new list, so the expected text also shows that authors()
        // follows the current list and does not keep an earlier result.
        book.authorList = c.authors;
        EXPECT_EQ(book.authors(), text(c.expected));
    }
    book.categoryList = {Category(QStringLiteral("1"), QStringLiteral("Fiction")),
                         Category(QStringLiteral("2"), QStringLiteral("History"))};
    EXPECT_EQ(book.categories(), text("Fiction, History"));
}

TEST(Book, WebAddressesAreParsedNotBuilt) {
    Book book(BookState::none, nullptr);
    EXPECT_EQ(book.googleBookUrl(), none);
    book.googleBookUrlString = QStringLiteral("https://books.example.invalid/books?id=1");
    // An assertion that stops the test, since the next line dereferences the optional.
    ASSERT_TRUE(book.googleBookUrl());
    EXPECT_EQ(book.googleBookUrl()->host(), QStringLiteral("books.example.invalid"));
    // Text that does not parse as an address yields no URL at all instead of an invalid one. Among
    // the samples are a space inside the host and an IPv6 bracket that is never closed.
    for (const char* bad : {"", "http://exa mple.com/", "https://[::1"}) {
        book.goodreadsUrlString = QString::fromUtf8(bad);
        EXPECT_EQ(book.goodreadsUrl(), none) << bad;
    }
}

TEST(Book, FieldsOutsideIdentityDoNotChangeEqualityOrHash) {
    const Book base = fullBook();
    // The copy starts out equal, so a failure below can come only from the five fields changed
    // here.
    Book other = base;
    other.updatedAt = other.updatedAt.addDays(3);
    other.googleId = QStringLiteral("other");
    other.goodreadsId = none;
    other.googleBookUrlString = none;
    other.goodreadsUrlString = QStringLiteral("elsewhere");
    EXPECT_EQ(base, other);
    EXPECT_EQ(qHash(base), qHash(other));
    EXPECT_EQ(std::hash<Book>()(base), std::hash<Book>()(other));
    // Another image repository and another creation time are outside identity too.
    Book fresh(QStringLiteral("B-1"), std::shared_ptr<ImageRepository>());
    // Copies the catalogue fields but leaves the identifier alone, which is why the book above is
    // built with the same "B-1". The reader's own fields are not covered and have to be copied by
    // hand below. A new identity field that overwriteInfo does not copy needs a line here as well,
    // or the books will differ.
    fresh.overwriteInfo(base);
    fresh.startReadingDate = base.startReadingDate;
    fresh.endReadingDate = base.endReadingDate;
    fresh.state = base.state;
    fresh.readStatus = base.readStatus;
    fresh.personalComment = base.personalComment;
    fresh.tagList = base.tagList;
    fresh.series = base.series;
    fresh.quoteList = base.quoteList;
    fresh.loaned = base.loaned;
    fresh.loanedDate = base.loanedDate;
    EXPECT_EQ(base, fresh);
    EXPECT_EQ(qHash(base), qHash(fresh));
}

TEST(Book, EveryIdentityFieldTakesPartInEquality) {
    const Book base = fullBook();
    // Each entry alters one aspect of a fresh copy, and its name is printed on failure. An
    // identity field added to Book is not tested until it gets an entry here and a value in
    // fullBook().
    const std::vector<std::pair<const char*, std::function<void(Book&)>>> changes = {
        {"id", [](Book& b) { b.id = QStringLiteral("B-2"); }},
        {"state", [](Book& b) { b.state = BookState::wishlist; }},
        {"readStatus", [](Book& b) { b.readStatus = ReadStatus::read; }},
        {"isbn10", [](Book& b) { b.isbn10 = none; }},
        {"isbn13", [](Book& b) { b.isbn13 = QString(); }},
        {"title", [](Book& b) { b.title = QStringLiteral("Other"); }},
        {"authorList", [](Book& b) { b.authorList.first().setSurname(QStringLiteral("Verdi")); }},
        {"categoryList", [](Book& b) { b.categoryList.clear(); }},
        {"language", [](Book& b) { b.language = QStringLiteral("it"); }},
        {"publisher", [](Book& b) { b.publisher = none; }},
        {"releaseDate", [](Book& b) { b.releaseDate = b.releaseDate->addSecs(1); }},
        {"startReadingDate", [](Book& b) { b.startReadingDate = none; }},
        {"endReadingDate", [](Book& b) { b.endReadingDate = b.endReadingDate->addDays(-1); }},
        {"description", [](Book& b) { b.description = QStringLiteral("Other"); }},
        {"remoteImageUrl", [](Book& b) { b.remoteImageUrl = none; }},
        {"thumbnailRemoteImageUrl", [](Book& b) { b.thumbnailRemoteImageUrl = QStringLiteral("x"); }},
        {"localImage", [](Book& b) { b.setImage(solid(8, 8)); }},
        {"averageRating", [](Book& b) { b.averageRating = 0.0; }},
        {"pageCount", [](Book& b) { b.pageCount = none; }},
        {"personalComment", [](Book& b) { b.personalComment = QStringLiteral("Meh"); }},
        {"tag order", [](Book& b) { b.tagList.swapItemsAt(0, 1); }},
        {"series", [](Book& b) { b.series = Series(QStringLiteral("s1"), QStringLiteral("Other")); }},
        {"quoteList", [](Book& b) { b.quoteList.append(QStringLiteral("q3")); }},
        {"loan count", [](Book& b) { b.loaned->setAssociatedBooksCount(2); }},
        {"loanedDate", [](Book& b) { b.loanedDate = none; }},
    };
    for (const auto& [field, change] : changes) {
        // A new copy for each entry keeps changes from piling up; otherwise the first change would
        // make all later comparisons pass.
        Book changed = base;
        change(changed);
        EXPECT_NE(base, changed) << field;
        // Unequal values are in general allowed to share a hash. The test asks more of these
        // particular changes, so that a field left out of the hash is noticed.
        EXPECT_NE(qHash(base), qHash(changed)) << field;
    }
    // A tag's book count is not part of the book's identity.
    Book recounted = base;
    // The count goes from 1 to 99 without effect, whereas the table above expects the count of the
    // loan contact to matter. The two counts are deliberately treated differently in equality and
    // hash.
    recounted.tagList[0].setAssociatedBooksCount(99);
    EXPECT_EQ(base, recounted);
    EXPECT_EQ(qHash(base), qHash(recounted));
    // A hashed set finds duplicates by hash first and equality second, so both must agree for the
    // two books to collapse into one.
    QSet<Book> set{base, recounted};
    EXPECT_EQ(set.size(), 1);
}

// Edits three kinds of data on the copy: a plain field, a whole list and an element inside a list.
// The last is the subtle one, because QList shares its storage between copies until a non-const
// access such as first() detaches it.
TEST(Book, CopiesAreIndependent) {
    Book original = fullBook();
    Book copy = original;
    copy.title = QStringLiteral("Changed");
    copy.tagList.clear();
    copy.authorList.first().setName(QStringLiteral("Other"));
    EXPECT_EQ(original.title, text("Title"));
    EXPECT_EQ(original.tagList.size(), 2);
    EXPECT_EQ(original.authorList.first().name(), text("Anna"));
}

// Fetching makes sense when a Google or Goodreads identifier is present and either the description
// or the cover is missing. A remote address or a local image counts as a cover, but a thumbnail
// address does not. An ISBN alone is not enough.
TEST(Book, CanFetch) {
    struct Case {
        const char* what;
        std::function<void(Book&)> setUp;
        bool expected;
    };
    const Case cases[] = {
        {"google id, description, no cover",
         [](Book& b) {
             b.googleId = QStringLiteral("g");
             b.description = QStringLiteral("d");
         },
         true},
        {"google id, description, remote cover",
         [](Book& b) {
             b.googleId = QStringLiteral("g");
             b.description = QStringLiteral("d");
             b.remoteImageUrl = QStringLiteral("u");
         },
         false},
        {"google id, description, local cover",
         [](Book& b) {
             b.googleId = QStringLiteral("g");
             b.description = QStringLiteral("d");
             b.setImage(solid(2, 2));
         },
         false},
        {"goodreads id, no description, remote cover",
         [](Book& b) {
             b.goodreadsId = QStringLiteral("1");
             b.remoteImageUrl = QStringLiteral("u");
         },
         true},
        {"empty goodreads id still counts", [](Book& b) { b.goodreadsId = QString(); }, true},
        {"only a thumbnail counts as no cover",
         [](Book& b) {
             b.googleId = QStringLiteral("g");
             b.description = QStringLiteral("d");
             b.thumbnailRemoteImageUrl = QStringLiteral("t");
         },
         true},
        {"no catalogue identifier", [](Book& b) { b.isbn13 = QStringLiteral("978"); }, false},
    };
    for (const Case& c : cases) {
        // Starts blank for each case, so whatever setUp does not fill is absent.
        Book book(BookState::none, nullptr);
        c.setUp(book);
        EXPECT_EQ(book.canFetch(), c.expected) << c.what;
    }
}

// A target field counts as a gap when it is absent or holds an empty string or list. Whitespace
// and zero are values and stay, and the reader's own fields are not touched even where they are
// empty.
TEST(Book, MergeInfoFillsOnlyGaps) {
    Book source = fullBook();
    Book target(QStringLiteral("T-1"), nullptr);
    target.title = QString();               // empty: replaced
    target.publisher = QStringLiteral(" "); // one space: kept
    // A list with one entry is not a gap, so the source's authors must not be added to it.
    target.authorList = {Author(QStringLiteral("x"), none, QStringLiteral("Solo"))};
    target.averageRating = 0.0; // present zero: kept
    target.pageCount = 12;
    target.personalComment = QStringLiteral("mine");
    target.state = BookState::wishlist;
    // Gives the source two authors, so the size of 1 checked below rules out both replacing the
    // list and joining the two.
    source.authorList.append(Author(QStringLiteral("a2"), none, QStringLiteral("Second")));

    target.mergeInfo(source);
    EXPECT_EQ(target.id, QStringLiteral("T-1"));
    EXPECT_EQ(target.title, source.title);
    EXPECT_EQ(target.publisher, text(" "));
    EXPECT_EQ(target.authorList.size(), 1);
    EXPECT_EQ(target.authorList.first().surname(), text("Solo"));
    EXPECT_EQ(target.categoryList, source.categoryList);
    EXPECT_EQ(target.averageRating, 0.0);
    EXPECT_EQ(target.pageCount, 12);
    EXPECT_EQ(target.googleId, source.googleId);
    EXPECT_EQ(target.goodreadsUrlString, source.goodreadsUrlString);
    EXPECT_EQ(target.releaseDate, source.releaseDate);
    EXPECT_EQ(target.localImage(), source.localImage());
    // The reader's own data stays.
    EXPECT_EQ(target.personalComment, text("mine"));
    EXPECT_EQ(target.state, BookState::wishlist);
    EXPECT_TRUE(target.tagList.isEmpty());
    EXPECT_EQ(target.series, none);
    EXPECT_EQ(target.startReadingDate, none);
    EXPECT_EQ(target.loaned, none);
    EXPECT_TRUE(target.quoteList.isEmpty());

    // A gap may be filled with nothing: an empty source value replaces an empty one.
    Book blank(QStringLiteral("B"), nullptr);
    // The field starts present but empty and ends absent: it counts as a gap, and the source's
    // missing value is assigned over it without a check that there is something to fill it with.
    blank.isbn10 = QString();
    Book emptySource(QStringLiteral("S"), nullptr);
    blank.mergeInfo(emptySource);
    EXPECT_EQ(blank.isbn10, none);
}

// Unlike a merge, overwriting also copies absence: a source with nothing in it wipes the catalogue
// fields. Identifier, creation time, state, tags, comment, loan and reading dates survive.
TEST(Book, OverwriteInfoReplacesCatalogueFieldsOnly) {
    Book target = fullBook();
    // Taken before the overwrite, as the reference for the fields that must survive.
    const Book original = target;
    const Book source(QStringLiteral("S-1"), nullptr); // no description, no local image, nothing
    target.overwriteInfo(source);
    EXPECT_EQ(target.description, none);
    EXPECT_EQ(target.localImage(), none);
    EXPECT_EQ(target.googleId, none);
    EXPECT_EQ(target.pageCount, none);
    EXPECT_TRUE(target.authorList.isEmpty());
    EXPECT_EQ(target.googleBookUrlString, none);
    EXPECT_EQ(target.id, original.id);
    EXPECT_EQ(target.createdAt(), original.createdAt());
    EXPECT_EQ(target.tagList, original.tagList);
    EXPECT_EQ(target.personalComment, original.personalComment);
    EXPECT_EQ(target.loaned, original.loaned);
    EXPECT_EQ(target.startReadingDate, original.startReadingDate);
    EXPECT_EQ(target.state, original.state);
}

// A three-way merge: the difference between the first two versions is applied to a third that may
// have changed in the meantime. A field the edit left alone keeps its stored value, and one it
// changed or cleared takes the edited value.
TEST(Book, TakeChangesWritesOnlyTheFieldsAnEditChanged) {
    Book before(std::optional<QString>(u"B1"_qs), nullptr);
    before.title = u"Dune"_qs;
    before.pageCount = 412;
    before.publisher = u"Chilton"_qs;
    before.quoteList = {u"a"_qs, u"b"_qs};
    // The book as stored now: another program changed the page count and added a quote.
    Book stored = before;
    // Differs from the 412 in the earlier version, so an edit that writes back all its fields
    // would be caught by returning to 412.
    stored.pageCount = 604;
    stored.quoteList.append(u"c"_qs);

    struct Case {
        const char* name;
        std::function<void(Book&)> edit;
        std::function<void(const Book&)> check;
    };
    const Case cases[] = {
        {"an edit of another field keeps the stored one", [](Book& b) { b.title = u"Dune Messiah"_qs; },
         [](const Book& b) {
             EXPECT_EQ(b.title, u"Dune Messiah"_qs);
             EXPECT_EQ(b.pageCount, 604);
             EXPECT_EQ(b.quoteList, (QList<QString>{u"a"_qs, u"b"_qs, u"c"_qs}));
         }},
        {"an edit of the same field wins", [](Book& b) { b.pageCount = 500; },
         [](const Book& b) { EXPECT_EQ(b.pageCount, 500); }},
        {"a field cleared by the edit is cleared", [](Book& b) { b.publisher.reset(); },
         [](const Book& b) {
             EXPECT_FALSE(b.publisher.has_value());
             EXPECT_EQ(b.pageCount, 604);
         }},
        {"quotes removed and added by the edit, the other program's kept",
         [](Book& b) {
             // Traced through: a and b were there before and the edit leaves b and d, so a was
             // removed and d added. The stored list a, b, c loses a, keeps the c that came from
             // elsewhere and gains d at the end, giving b, c, d.
             b.quoteList = {u"b"_qs, u"d"_qs};
         },
         [](const Book& b) {
             EXPECT_EQ(b.quoteList, (QList<QString>{u"b"_qs, u"c"_qs, u"d"_qs}));
         }},
        {"nothing edited changes nothing", [](Book&) {},
         [&stored](const Book& b) { EXPECT_TRUE(b == stored); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Book after = before;
        c.edit(after);
        // Each case works on its own copy of the stored book, so results do not carry over and the
        // stored one stays intact for the last case to compare with.
        Book result = stored;
        result.takeChanges(before, after);
        c.check(result);
    }

    // Quotes nobody else changed are taken as the edit left them, order and texts.
    Book reordered = before;
    reordered.quoteList = {u"b2"_qs, u"a"_qs};
    Book untouched = before;
    // Here the stored quotes equal the earlier ones, so there is nothing foreign to preserve and
    // the edited list is taken whole. The result is b2, a, in that order.
    untouched.takeChanges(before, reordered);
    EXPECT_EQ(untouched.quoteList, reordered.quoteList);
}

// The Book constructors that turn catalogue records (a Google Books volume, a Goodreads details book, a
// Goodreads search work) into new, unsaved books.

#include "kit/model/Book.h"
#include "kit/model/CollectionHelpers.h"
#include "kit/model/TextHelpers.h"
#include "kit/remote/GoodreadsResponseBook.h"
#include "kit/remote/GoodreadsWork.h"
#include "kit/remote/Item.h"
#include "kit/remote/RemoteSettings.h"
#include "kit/remote/XmlMapping.h"
#include "platform/core/Uuid.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>

namespace shelvara {

namespace {

// Catalogues sometimes send empty identifiers; those count as absent.
std::optional<QString> identifier(const std::optional<QString>& text) {
    // Trimming serves the test alone: text of nothing but spaces counts as absent, while other
    // text is returned with its spaces intact.
    if (!text || TextHelpers::trimmed(*text).isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> isbn(const std::optional<VolumeInfo>& info, const QString& type) {
    if (!info || !info->industryIdentifiers)
        return std::nullopt;
    // The first entry of the wanted type decides. If its identifier is blank the result is
    // nullopt, even when a later entry has the same type.
    for (const IndustryIdentifier& entry : *info->industryIdentifiers)
        if (entry.type == type)
            return identifier(entry.identifier);
    return std::nullopt;
}

// Picks the id of the new book: ISBN-13, then ISBN-10, then the volume's own id. A volume with
// just an ISBN-10 therefore gets that as its id, and its volume id is kept in googleId.
std::optional<QString> itemId(const Item& item) {
    if (auto found = isbn(item.volumeInfo, QStringLiteral("ISBN_13")))
        return found;
    if (auto found = isbn(item.volumeInfo, QStringLiteral("ISBN_10")))
        return found;
    return identifier(item.id);
}

// Midnight, local time, of a calendar date; nullopt when the day does not exist in the Gregorian calendar.
std::optional<QDateTime> startOfDay(qint64 year, qint64 month, qint64 day) {
    // The ranges are checked on the 64-bit values, before the casts to int. A year of 4294969320
    // would otherwise be narrowed to 2024 and pass as a real date.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const QDate date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
    // Catches days that are in range but missing from their month: 30 February passes the test
    // above and fails here.
    if (!date.isValid())
        return std::nullopt;
    return date.startOfDay();
}

// A "yyyy-MM-dd" date; a year alone, a year and month, or any other text gives none.
std::optional<QDateTime> publishedDate(const std::optional<QString>& text) {
    // Static, so the pattern is compiled once. It admits digits alone, so the conversions below
    // cannot fail: "2011-05-17" gives 2011, 5 and 17, while "2011-05" does not match.
    static const QRegularExpression pattern(QStringLiteral(R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})$)"));
    if (!text)
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(*text);
    if (!match.hasMatch())
        return std::nullopt;
    return startOfDay(match.captured(1).toLongLong(), match.captured(2).toLongLong(),
                      match.captured(3).toLongLong());
}

std::optional<QDateTime> goodreadsDate(const std::optional<qint64>& year, const std::optional<qint64>& month,
                                       const std::optional<qint64>& day) {
    // All three parts are required; a year without a month or day gives no date instead of an
    // assumed first of January.
    if (!year || !month || !day)
        return std::nullopt;
    return startOfDay(*year, *month, *day);
}

// Flattens two levels of absence: a missing element and an element without a number both give
// nullopt.
std::optional<qint64> number(const std::optional<GoodreadsId>& element) {
    return element ? element->id : std::nullopt;
}

// Goodreads marks a missing cover with an address containing "nophoto".
std::optional<QString> coverAddress(const std::optional<QString>& address) {
    if (!address || address->contains(QLatin1String("nophoto")))
        return std::nullopt;
    return address;
}

// Splits category paths into single names, so "Fiction / Fantasy / Epic" and "Fiction / General"
// become Epic, Fantasy, Fiction and General. The separator includes its spaces, so
// "Fantasy/Horror" stays one name.
QList<Category> categoryListFrom(const QList<QString>& paths) {
    QList<QString> pieces;
    for (const QString& path : paths)
        for (const QString& piece : path.split(QStringLiteral(" / ")))
            pieces.append(TextHelpers::trimmed(piece));
    pieces = uniques(pieces);
    // Names that differ only in case compare as equal here, and the stable sort keeps them in the
    // order they came.
    std::stable_sort(pieces.begin(), pieces.end(), [](const QString& a, const QString& b) {
        return TextHelpers::compareLiteral(TextHelpers::lowercased(a), TextHelpers::lowercased(b)) < 0;
    });
    QList<Category> list;
    // Each call makes fresh ids, so the same category name in two books yields two Category values
    // with different ids.
    for (const QString& piece : pieces)
        list.append(Category(platform::makeUuidString(), piece));
    return list;
}

std::optional<QString> goodreadsBookId(const GoodreadsResponseBook& book) {
    return book.id ? std::optional<QString>(QString::number(*book.id)) : std::nullopt;
}

// Takes the id of the best book, not of the work, because the result also ends up in the
// "/book/show/" address. A work without a best book has no id.
std::optional<QString> goodreadsWorkId(const GoodreadsWork& work) {
    const std::optional<qint64> id = work.bestBook ? number(work.bestBook->id) : std::nullopt;
    return id ? std::optional<QString>(QString::number(*id)) : std::nullopt;
}

// Present means that the optional holds a value, even an empty string. Candidates that may be
// blank must go through identifier() first, as the ISBNs do below.
std::optional<QString> firstPresent(std::initializer_list<std::optional<QString>> candidates) {
    for (const auto& candidate : candidates)
        if (candidate)
            return candidate;
    return std::nullopt;
}

} // namespace

Book::Book(const Item& item, std::shared_ptr<ImageRepository> imageRepository)
    : Book(itemId(item), std::move(imageRepository)) {
    // Set before the early return, so that a volume without volumeInfo still carries the id that
    // completeWithDetails requires for fetching details.
    googleId = identifier(item.id);
    if (!item.volumeInfo)
        return;
    const VolumeInfo& info = *item.volumeInfo;
    isbn10 = isbn(item.volumeInfo, QStringLiteral("ISBN_10"));
    isbn13 = isbn(item.volumeInfo, QStringLiteral("ISBN_13"));
    title = info.title;
    for (const QString& name : info.authors.value_or(QList<QString>()))
        authorList.append(Author::fromCompleteName(name));
    categoryList = categoryListFrom(info.categories.value_or(QList<QString>()));
    language = info.language;
    publisher = info.publisher;
    releaseDate = publishedDate(info.publishedDate);
    description = info.volumeInfoDescription;
    if (info.imageLinks) {
        const ImageLinks& links = *info.imageLinks;
        // The smallest of the four sizes wins. The thumbnail is kept apart: a volume with nothing
        // but a thumbnail has no remoteImageUrl, and completeWithDetails does not count it as
        // having a cover.
        remoteImageUrl = firstPresent({links.small, links.medium, links.large, links.extraLarge});
        thumbnailRemoteImageUrl = links.thumbnail;
    }
    googleBookUrlString = firstPresent({info.previewLink, info.infoLink, info.canonicalVolumeLink});
    averageRating = info.averageRating;
    pageCount = info.pageCount;
}

// The id falls back from ISBN-13 to ISBN-10 to the Goodreads number. The ISBNs are filtered for
// blanks first, since a blank one would otherwise win and become the id.
Book::Book(const GoodreadsResponseBook& goodreadsBook, std::shared_ptr<ImageRepository> imageRepository)
    : Book(firstPresent({identifier(goodreadsBook.isbn13), identifier(goodreadsBook.isbn),
                         goodreadsBookId(goodreadsBook)}),
           std::move(imageRepository)) {
    goodreadsId = goodreadsBookId(goodreadsBook);
    isbn10 = identifier(goodreadsBook.isbn);
    isbn13 = identifier(goodreadsBook.isbn13);
    title = goodreadsBook.title;
    for (const PurpleAuthors& entry : goodreadsBook.authors)
        if (entry.author && entry.author->name)
            authorList.append(Author::fromCompleteName(*entry.author->name));
    publisher = goodreadsBook.publisher;
    releaseDate = goodreadsDate(goodreadsBook.publicationYear, goodreadsBook.publicationMonth,
                                goodreadsBook.publicationDay);
    // Without a description the field stays absent. One that cannot be converted becomes empty
    // text, which fillMissingInfo treats as present.
    if (goodreadsBook.bookDescription)
        description = TextHelpers::htmlToAttributedString(*goodreadsBook.bookDescription).value_or(QString());
    remoteImageUrl = coverAddress(goodreadsBook.imageURL);
    thumbnailRemoteImageUrl = coverAddress(goodreadsBook.smallImageURL);
    goodreadsUrlString = goodreadsBook.url;
    averageRating = goodreadsBook.averageRating;
    pageCount = XmlMapping::parseInteger(goodreadsBook.numPages);
}

// A search work sets no description, so completeWithDetails regards such a book as incomplete and
// asks for its details when it has a goodreadsId.
Book::Book(const GoodreadsWork& work, std::shared_ptr<ImageRepository> imageRepository)
    : Book(goodreadsWorkId(work), std::move(imageRepository)) {
    goodreadsId = goodreadsWorkId(work);
    if (work.bestBook) {
        const GoodreadsBestBook& best = *work.bestBook;
        title = best.title;
        if (best.author && best.author->name)
            authorList.append(Author::fromCompleteName(*best.author->name));
        remoteImageUrl = coverAddress(best.imageURL);
        thumbnailRemoteImageUrl = coverAddress(best.smallImageURL);
    }
    if (goodreadsId) {
        // Trailing slashes are removed so that the join has exactly one: a site ending in "//" and
        // the id 42 end in "/book/show/42".
        QString site = RemoteSettings().goodreadsWebAddress();
        while (site.endsWith(QLatin1Char('/')))
            site.chop(1);
        goodreadsUrlString = site + QStringLiteral("/book/show/") + *goodreadsId;
    }
    // This is the date of the work's original publication, which can differ from that of the best
    // book's edition.
    releaseDate = goodreadsDate(number(work.originalPublicationYear), number(work.originalPublicationMonth),
                                number(work.originalPublicationDay));
    averageRating = work.averageRating;
    // "books_count" counts the work's editions; a search work carries no page count.
}

} // namespace shelvara

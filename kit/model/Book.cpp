/*
 * Makes book values, compares them, carries field values from one to another, and delivers their
 * covers. The functions that compare, hash, merge, overwrite or take over changes each list their
 * fields by hand, so a new field has to be added to each one that should cover it. All cover
 * requests meet in one routine, which tries the kept bytes first, then a web address through the
 * shared repository, and ends in a generated picture or a failure. Its later steps work on a copy
 * of the book, so the object that was asked may change or go away meanwhile.
 */
#include "kit/model/Book.h"

#include "kit/model/Hasher.h"
#include "kit/model/ImageHelpers.h"
#include "kit/model/TextHelpers.h"
#include "platform/core/Clock.h"
#include "platform/core/Uuid.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QBuffer>
#include <QImageReader>
#include <QStringList>

namespace shelvara {

namespace {

// Decodes stored cover bytes (orientation applied); a null image when they are not a picture.
QImage decodeCover(const QByteArray& bytes) {
    // The reader holds only a pointer to the buffer, so the buffer is declared first and outlives
    // it.
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

// A picture whose height is at most half its width, in points.
bool isWide(const QImage& image) {
    // A picture of 200 by 100 points counts as wide, one of 200 by 101 does not.
    const QSizeF size = ImageHelpers::pointSize(image);
    return size.height() <= size.width() * 0.5;
}

// When no placeholder can be drawn the result is a null image, which is passed on like a picture.
QImage placeholder(const Book& book, const QRectF& frame, qreal scale) {
    return ImageHelpers::bookCoverPlaceholder(frame, book.title, scale).value_or(QImage());
}

// The common last step of every path that delivers a picture: it pairs the book copy with the
// resized result.
void finish(const Book& book, const QImage& picture, const QSizeF& forSize, const QRectF& frame, qreal scale,
            const Book::ImageCompletion& completion) {
    completion(std::make_pair(book, ImageHelpers::resizedImage(picture, forSize, frame, scale)));
}

// Decoding and drawing go here to keep them off the thread that asked for the cover.
platform::DispatchQueue background() {
    return platform::DispatchQueue::global(platform::QualityOfService::userInitiated);
}

std::optional<QUrl> parsedUrl(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    // Strict mode rejects malformed text, where the default mode would try to repair it.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool isAbsentOrEmpty(const std::optional<QString>& text) {
    return !text || text->isEmpty();
}

// An empty text counts as a gap and gives way to the source, even when the source is absent.
void fillGap(std::optional<QString>& field, const std::optional<QString>& source) {
    if (isAbsentOrEmpty(field))
        field = source;
}

// For values without an empty form: only absence is a gap, so a page count of 0 that is present
// stays.
template <class T> void fillAbsent(std::optional<T>& field, const std::optional<T>& source) {
    if (!field)
        field = source;
}

} // namespace

Book::Book(const std::optional<QString>& id, std::shared_ptr<ImageRepository> imageRepository)
    : m_imageRepository(std::move(imageRepository)) {
    m_createdAt = platform::Clock::now();
    // Copied from the first reading instead of asking the clock again, so a new book has two equal
    // times.
    updatedAt = m_createdAt;
    // An identifier of nothing but white space would make unrelated books collide; it counts as absent.
    this->id = (id && !TextHelpers::trimmed(*id).isEmpty()) ? *id : platform::makeUuidString();
}

Book Book::cover(const QString& id, std::optional<QString> title, std::optional<QByteArray> localImage,
                 std::optional<QString> thumbnailRemoteImageUrl,
                 std::shared_ptr<ImageRepository> imageRepository) {
    Book book(std::optional<QString>(id), std::move(imageRepository));
    // The constructor swaps a blank identifier for a new UUID; this puts the stored one back
    // exactly, so the value still points to its record.
    book.id = id;
    book.title = std::move(title);
    book.m_localImage = std::move(localImage);
    book.thumbnailRemoteImageUrl = std::move(thumbnailRemoteImageUrl);
    return book;
}

Book::Book(BookState state, std::shared_ptr<ImageRepository> imageRepository)
    : Book(std::optional<QString>(), std::move(imageRepository)) {
    this->state = state;
}

std::optional<QString> Book::authors() const {
    if (authorList.isEmpty())
        return std::nullopt;
    QStringList texts;
    for (const Author& author : authorList) {
        // An author with neither name nor surname gives an empty text, which still takes its place
        // between the commas.
        QStringList parts;
        if (author.name())
            parts.append(*author.name());
        if (author.surname())
            parts.append(*author.surname());
        texts.append(parts.join(QLatin1Char(' ')));
    }
    return texts.join(QStringLiteral(", "));
}

std::optional<QString> Book::categories() const {
    if (categoryList.isEmpty())
        return std::nullopt;
    QStringList names;
    for (const Category& category : categoryList)
        names.append(category.name());
    return names.join(QStringLiteral(", "));
}

std::optional<QUrl> Book::googleBookUrl() const {
    return parsedUrl(googleBookUrlString);
}

std::optional<QUrl> Book::goodreadsUrl() const {
    return parsedUrl(goodreadsUrlString);
}

bool Book::operator==(const Book& other) const {
    // The size test on the quotes has to come before std::equal, which reads as many elements from
    // the second list as the first one has and would run past the end of a shorter one.
    return textEquals(id, other.id) && state == other.state && readStatus == other.readStatus &&
           textEquals(isbn10, other.isbn10) && textEquals(isbn13, other.isbn13) &&
           textEquals(title, other.title) && authorList == other.authorList &&
           categoryList == other.categoryList && textEquals(language, other.language) &&
           textEquals(publisher, other.publisher) && releaseDate == other.releaseDate &&
           startReadingDate == other.startReadingDate && endReadingDate == other.endReadingDate &&
           textEquals(description, other.description) && textEquals(remoteImageUrl, other.remoteImageUrl) &&
           textEquals(thumbnailRemoteImageUrl, other.thumbnailRemoteImageUrl) &&
           m_localImage == other.m_localImage && averageRating == other.averageRating &&
           pageCount == other.pageCount && textEquals(personalComment, other.personalComment) &&
           tagList == other.tagList && series == other.series && quoteList.size() == other.quoteList.size() &&
           std::equal(quoteList.begin(), quoteList.end(), other.quoteList.begin(),
                      [](const QString& a, const QString& b) { return textEquals(a, b); }) &&
           loaned == other.loaned && loanedDate == other.loanedDate;
}

void Book::takeChanges(const Book& before, const Book& after) {
    // Compares the two sides of the edit, not this book with either. If the title was 'A' before
    // and after the edit but is 'B' here, 'B' stays; if the edit made it 'C', 'C' replaces 'B'.
    const auto take = [](auto& field, const auto& was, const auto& now) {
        if (!(was == now))
            field = now;
    };
    take(googleId, before.googleId, after.googleId);
    take(goodreadsId, before.goodreadsId, after.goodreadsId);
    take(isbn10, before.isbn10, after.isbn10);
    take(isbn13, before.isbn13, after.isbn13);
    take(title, before.title, after.title);
    take(authorList, before.authorList, after.authorList);
    take(categoryList, before.categoryList, after.categoryList);
    take(language, before.language, after.language);
    take(publisher, before.publisher, after.publisher);
    take(releaseDate, before.releaseDate, after.releaseDate);
    take(startReadingDate, before.startReadingDate, after.startReadingDate);
    take(endReadingDate, before.endReadingDate, after.endReadingDate);
    take(description, before.description, after.description);
    take(remoteImageUrl, before.remoteImageUrl, after.remoteImageUrl);
    take(thumbnailRemoteImageUrl, before.thumbnailRemoteImageUrl, after.thumbnailRemoteImageUrl);
    take(m_localImage, before.m_localImage, after.m_localImage);
    take(googleBookUrlString, before.googleBookUrlString, after.googleBookUrlString);
    take(goodreadsUrlString, before.goodreadsUrlString, after.goodreadsUrlString);
    take(averageRating, before.averageRating, after.averageRating);
    take(pageCount, before.pageCount, after.pageCount);
    take(state, before.state, after.state);
    take(readStatus, before.readStatus, after.readStatus);
    take(personalComment, before.personalComment, after.personalComment);
    take(tagList, before.tagList, after.tagList);
    take(series, before.series, after.series);
    take(loaned, before.loaned, after.loaned);
    take(loanedDate, before.loanedDate, after.loanedDate);
    // Taking the whole list also carries over a new order or repeated quotes, which the quote by
    // quote way below does not.
    if (quoteList == before.quoteList) {
        quoteList = after.quoteList; // nobody else changed them: the edit's order and texts as they are
    } else if (before.quoteList != after.quoteList) {
        // With A, B before, B, C after and A, B, D here, this loop removes A and the next one
        // appends C, giving B, D, C. Every copy of a removed quote goes.
        for (const QString& quote : before.quoteList)
            if (!after.quoteList.contains(quote))
                quoteList.removeAll(quote);
        // Added quotes go to the end, and one that this book already holds is not added a second
        // time.
        for (const QString& quote : after.quoteList)
            if (!before.quoteList.contains(quote) && !quoteList.contains(quote))
                quoteList.append(quote);
    }
}

size_t qHash(const Book& book, size_t seed) {
    // These are the fields that operator== compares. Hashing one that it ignores would give equal
    // books different hashes and break lookups in hashed containers.
    return Hasher(seed)
        .add(book.id)
        .add(rawValue(book.state))
        .add(rawValue(book.readStatus))
        .add(book.isbn10)
        .add(book.isbn13)
        .add(book.title)
        .add(book.authorList)
        .add(book.categoryList)
        .add(book.language)
        .add(book.publisher)
        .add(book.releaseDate)
        .add(book.startReadingDate)
        .add(book.endReadingDate)
        .add(book.description)
        .add(book.averageRating)
        .add(book.remoteImageUrl)
        .add(book.thumbnailRemoteImageUrl)
        .add(book.localImage())
        .add(book.pageCount)
        .add(book.personalComment)
        .add(book.tagList)
        .add(book.series)
        .add(book.quoteList)
        .add(book.loaned)
        .add(book.loanedDate)
        .result();
}

bool Book::canFetch() const {
    const bool hasCatalogueId = googleId.has_value() || goodreadsId.has_value();
    // A thumbnail address alone does not count as a cover here. Only presence is tested, so a
    // present but empty description is not missing.
    const bool lacksSomething =
        !description.has_value() || (!remoteImageUrl.has_value() && !m_localImage.has_value());
    return hasCatalogueId && lacksSomething;
}

void Book::mergeInfo(const Book& source) {
    fillGap(googleId, source.googleId);
    fillGap(goodreadsId, source.goodreadsId);
    fillGap(isbn10, source.isbn10);
    fillGap(isbn13, source.isbn13);
    fillGap(title, source.title);
    fillGap(language, source.language);
    fillGap(publisher, source.publisher);
    fillGap(description, source.description);
    fillGap(remoteImageUrl, source.remoteImageUrl);
    fillGap(thumbnailRemoteImageUrl, source.thumbnailRemoteImageUrl);
    fillGap(googleBookUrlString, source.googleBookUrlString);
    fillGap(goodreadsUrlString, source.goodreadsUrlString);
    // Lists are taken whole or not at all: one author here is enough to keep all of the source's
    // out.
    if (authorList.isEmpty())
        authorList = source.authorList;
    if (categoryList.isEmpty())
        categoryList = source.categoryList;
    fillAbsent(releaseDate, source.releaseDate);
    fillAbsent(m_localImage, source.m_localImage);
    fillAbsent(averageRating, source.averageRating);
    fillAbsent(pageCount, source.pageCount);
}

void Book::overwriteInfo(const Book& source) {
    // Identifier, times, state, reading dates, comment, tags, series, quotes and loan are left out
    // on purpose of the call: they are not catalogue data and keep their values.
    googleId = source.googleId;
    goodreadsId = source.goodreadsId;
    isbn10 = source.isbn10;
    isbn13 = source.isbn13;
    title = source.title;
    authorList = source.authorList;
    categoryList = source.categoryList;
    language = source.language;
    publisher = source.publisher;
    releaseDate = source.releaseDate;
    description = source.description;
    remoteImageUrl = source.remoteImageUrl;
    thumbnailRemoteImageUrl = source.thumbnailRemoteImageUrl;
    // The kept cover is replaced too, so a source without one removes it.
    m_localImage = source.m_localImage;
    googleBookUrlString = source.googleBookUrlString;
    goodreadsUrlString = source.goodreadsUrlString;
    averageRating = source.averageRating;
    pageCount = source.pageCount;
}

void Book::getImageOrPlaceholder(const QSizeF& forSize, const QRectF& withFrame,
                                 ImageCompletion completion) const {
    getCover(CoverSize::full, Missing::placeholder, forSize, withFrame, std::move(completion));
}

void Book::getThumbnailImageOrPlaceholder(const QSizeF& forSize, const QRectF& withFrame,
                                          ImageCompletion completion) const {
    getCover(CoverSize::thumbnail, Missing::placeholder, forSize, withFrame, std::move(completion));
}

void Book::getImage(const QSizeF& forSize, const QRectF& withFrame, ImageCompletion completion) const {
    getCover(CoverSize::full, Missing::failure, forSize, withFrame, std::move(completion));
}

void Book::getThumbnailImage(const QSizeF& forSize, const QRectF& withFrame,
                             ImageCompletion completion) const {
    getCover(CoverSize::thumbnail, Missing::failure, forSize, withFrame, std::move(completion));
}

std::optional<QString> Book::coverUrl(CoverSize size) const {
    // Fetching and cancelling both choose their address here, which keeps them on the same
    // download.
    if (size == CoverSize::full && remoteImageUrl)
        return remoteImageUrl;
    return thumbnailRemoteImageUrl;
}

void Book::getCover(CoverSize size, Missing missing, const QSizeF& forSize, const QRectF& withFrame,
                    ImageCompletion completion) const {
    // The closures below can run after this call has returned. The copy keeps the data they need
    // and, through its shared pointer, the image repository alive.
    const Book copy = *this;
    // Read once on the calling thread and handed along, so that drawing and resizing use the same
    // scale.
    const qreal scale = ImageHelpers::mainScreenScale();
    // Kept bytes win over any address, for both sizes. If they do not decode, even the plain
    // getters deliver a placeholder instead of failing.
    if (m_localImage) {
        background().async([copy, forSize, withFrame, scale, completion] {
            QImage picture = decodeCover(*copy.m_localImage);
            if (picture.isNull())
                picture = placeholder(copy, withFrame, scale);
            finish(copy, picture, forSize, withFrame, scale, completion);
        });
        return;
    }
    const std::optional<QString> url = coverUrl(size);
    if (!url || !m_imageRepository) {
        // This failure arrives before the getter returns, so a caller must be ready for its
        // completion to run inside the call.
        if (missing == Missing::failure) {
            completion(platform::fail(BookError::noImage));
            return;
        }
        background().async([copy, forSize, withFrame, scale, completion] {
            finish(copy, placeholder(copy, withFrame, scale), forSize, withFrame, scale, completion);
        });
        return;
    }
    m_imageRepository->get(
        *url, [copy, size, missing, forSize, withFrame, scale, completion](platform::Result<QImage> result) {
            // Past this check there is either a downloaded picture or leave to draw a placeholder
            // in its place.
            if (!result && missing == Missing::failure) {
                completion(platform::fail(result.error()));
                return;
            }
            const QImage picture = result ? *result : placeholder(copy, withFrame, scale);
            // A strip-shaped cover looks poor in a cover frame; the thumbnail usually has the real
            // proportions.
            if (size == CoverSize::full && isWide(picture)) {
                // A 300 by 120 cover is wide, as 120 is at most 150, so the thumbnail is asked for
                // instead. The second round runs with the thumbnail size, which skips this test,
                // so there is at most one retry and a wide thumbnail is delivered as it is.
                copy.getCover(CoverSize::thumbnail, missing, forSize, withFrame, completion);
                return;
            }
            finish(copy, picture, forSize, withFrame, scale, completion);
        });
}

void Book::cancelGetImage() const {
    cancelCover(CoverSize::full);
}

void Book::cancelGetThumbnailImage() const {
    cancelCover(CoverSize::thumbnail);
}

void Book::cancelCover(CoverSize size) const {
    // The address is worked out from the fields as they are now, so cancel before changing them;
    // afterwards the call names the new address, not the one being fetched.
    const std::optional<QString> url = coverUrl(size);
    if (url && m_imageRepository)
        m_imageRepository->cancel(*url);
}

void Book::setImage(const QImage& image) {
    // From now on this cover comes before any web address in the getters. The update time is not
    // touched; that is left to the caller.
    m_localImage = ImageHelpers::jpeg(image, 0.5);
}

void Book::setRemoteImage(const std::optional<QString>& imageUrl) {
    // A kept cover stays and is still shown first, so the new address has no visible effect while
    // there is one.
    remoteImageUrl = imageUrl;
}

} // namespace shelvara

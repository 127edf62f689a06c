#pragma once
// The full value of one book: catalogue data, the reader's own data, and the cover operations. Copies are
// independent, except for the image repository, which all copies of a book share.

#include "kit/model/Author.h"
#include "kit/model/BookState.h"
#include "kit/model/Category.h"
#include "kit/model/Contact.h"
#include "kit/model/ImageRepository.h"
#include "kit/model/ReadStatus.h"
#include "kit/model/Series.h"
#include "kit/model/Tag.h"
#include "platform/core/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace shelvara {

class CDBook;                // the stored book record (persistence layer)
class Item;                  // a Google Books volume (online catalogue lookup)
class GoodreadsResponseBook; // the book of a Goodreads details answer (online catalogue lookup)
class GoodreadsWork;         // one work of a Goodreads search answer (online catalogue lookup)

// The failure of the cover getters when a book has nothing to show.
enum class BookError { noImage };

class Book {
public:
    // A picture delivered by the cover getters, with a copy of the book as it was when asked.
    using ImageResult = platform::Result<std::pair<Book, QImage>>;
    using ImageCompletion = std::function<void(ImageResult)>;

    // An empty book with the given identifier; an absent identifier, or one that is empty after trimming
    // white space, is replaced by a fresh UUID text. State none, read status toRead.
    Book(const std::optional<QString>& id, std::shared_ptr<ImageRepository> imageRepository);
    // An empty book with a fresh UUID identifier in the given state; read status toRead.
    Book(BookState state, std::shared_ptr<ImageRepository> imageRepository);
    // From a stored record: a detached copy of its attributes and related records, in display order.
    // Defined by the persistence layer.
    Book(const CDBook& book, std::shared_ptr<ImageRepository> imageRepository);
    // From catalogue records: new, unsaved books. Defined by the online catalogue lookup.
    Book(const Item& item, std::shared_ptr<ImageRepository> imageRepository);
    Book(const GoodreadsResponseBook& goodreadsBook, std::shared_ptr<ImageRepository> imageRepository);
    Book(const GoodreadsWork& work, std::shared_ptr<ImageRepository> imageRepository);
    // A book as a strip of covers draws it, from its stored values: the identifier (as stored), title, kept
    // cover (JPEG data) and thumbnail address; all else empty. A value to show, never to write back.
    static Book cover(const QString& id, std::optional<QString> title, std::optional<QByteArray> localImage,
                      std::optional<QString> thumbnailRemoteImageUrl,
                      std::shared_ptr<ImageRepository> imageRepository);

    // Read-only fields.
    const QDateTime& createdAt() const { return m_createdAt; }
    // The cover kept with the book (JPEG data); changed only by setImage.
    const std::optional<QByteArray>& localImage() const { return m_localImage; }

    // Changeable fields, in declaration order. Assigning one changes nothing else.
    QDateTime updatedAt;
    QString id;
    std::optional<QString> googleId;
    std::optional<QString> goodreadsId;
    std::optional<QString> isbn10;
    std::optional<QString> isbn13;
    std::optional<QString> title;
    QList<Author> authorList;
    QList<Category> categoryList;
    std::optional<QString> language;
    std::optional<QString> publisher;
    std::optional<QDateTime> releaseDate;
    std::optional<QDateTime> startReadingDate;
    std::optional<QDateTime> endReadingDate;
    std::optional<QString> description;
    std::optional<QString> remoteImageUrl;
    std::optional<QString> thumbnailRemoteImageUrl;
    std::optional<QString> googleBookUrlString;
    std::optional<QString> goodreadsUrlString;
    std::optional<double> averageRating;
    std::optional<qint64> pageCount;
    BookState state = BookState::none;
    ReadStatus readStatus = ReadStatus::toRead;
    std::optional<QString> personalComment;
    QList<Tag> tagList;
    std::optional<Series> series;
    QList<QString> quoteList;
    std::optional<Contact> loaned;
    std::optional<QDateTime> loanedDate;

    // Derived values, computed on every read.
    // Each author's present name and surname joined by a space, authors joined by ", "; absent when
    // there are no authors.
    std::optional<QString> authors() const;
    // The categories' names joined by ", "; absent when there are none.
    std::optional<QString> categories() const;
    // The parsed web addresses; absent when the text is absent or does not parse.
    std::optional<QUrl> googleBookUrl() const;
    std::optional<QUrl> goodreadsUrl() const;

    // Equality and hashing cover the identity fields: everything but createdAt, updatedAt, googleId,
    // goodreadsId, the two web address texts and the image repository.
    bool operator==(const Book& other) const;

    // True when the book has a catalogue identifier and still lacks its description or any cover.
    bool canFetch() const;
    // Fills empty catalogue fields of this book from the source; the reader's own data stays.
    void mergeInfo(const Book& source);
    // Replaces every catalogue field of this book with the source's, absent values included.
    void overwriteInfo(const Book& source);
    // Takes over what an edit changed: every field (the cover included, the identifier and the times not)
    // in which `after` differs from `before` gets after's value; the others keep this book's. Quotes are
    // taken over one by one: those the edit removed go, those it added come, the others stay as they are
    // here (when these are still the ones before the edit, the edited list is taken as it is). Used to write
    // an edit made on an older copy into the book as stored now.
    void takeChanges(const Book& before, const Book& after);

    // Cover getters. Each calls its completion exactly once, with the picture resized to fit the frame.
    // The placeholder getters always succeed (a generated cover when nothing else can be shown); the plain
    // getters fail with BookError::noImage (at once, on the calling thread) or the repository's error.
    void getImageOrPlaceholder(const QSizeF& forSize, const QRectF& withFrame,
                               ImageCompletion completion) const;
    void getThumbnailImageOrPlaceholder(const QSizeF& forSize, const QRectF& withFrame,
                                        ImageCompletion completion) const;
    void getImage(const QSizeF& forSize, const QRectF& withFrame, ImageCompletion completion) const;
    void getThumbnailImage(const QSizeF& forSize, const QRectF& withFrame, ImageCompletion completion) const;
    // Cancel the running download of the cover (or thumbnail) address, if any.
    void cancelGetImage() const;
    void cancelGetThumbnailImage() const;
    // Keeps the picture as the book's cover (JPEG at quality 0.5); a picture that cannot be encoded
    // leaves the book without local cover.
    void setImage(const QImage& image);
    void setRemoteImage(const std::optional<QString>& imageUrl);

private:
    enum class CoverSize { full, thumbnail };
    // What a getter gives when there is no picture: a generated cover, or its failure.
    enum class Missing { placeholder, failure };
    // The address a size is fetched from: the cover's falls back to the thumbnail's.
    std::optional<QString> coverUrl(CoverSize size) const;
    // The one chain behind the four getters: the kept cover (a placeholder when its bytes are no picture),
    // else the size's address, a wide cover giving way to the thumbnail.
    void getCover(CoverSize size, Missing missing, const QSizeF& forSize, const QRectF& withFrame,
                  ImageCompletion completion) const;
    void cancelCover(CoverSize size) const;

    QDateTime m_createdAt;
    std::optional<QByteArray> m_localImage;
    std::shared_ptr<ImageRepository> m_imageRepository;
};

size_t qHash(const Book& book, size_t seed = 0);

} // namespace shelvara

template <> struct std::hash<shelvara::Book> {
    size_t operator()(const shelvara::Book& value) const { return shelvara::qHash(value); }
};

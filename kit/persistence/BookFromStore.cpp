// Book built from its stored record: a detached copy of the attributes and the related records.

#include "kit/model/Book.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/StoredBookParts.h"

namespace shelvara {

// Attributes are copied one by one and related records come through StoredBookParts, so an
// attribute added to the record reaches the book only if it is also copied here.
Book::Book(const CDBook& book, std::shared_ptr<ImageRepository> imageRepository)
    : m_imageRepository(std::move(imageRepository)) {
    m_createdAt = book.createdAt();
    updatedAt = book.updatedAt();
    id = book.id();
    googleId = book.googleId();
    goodreadsId = book.goodreadsId();
    isbn10 = book.isbn10();
    isbn13 = book.isbn13();
    title = book.title();
    language = book.language();
    publisher = book.publisher();
    releaseDate = book.releaseDate();
    startReadingDate = book.startReadingDate();
    endReadingDate = book.endReadingDate();
    description = book.bookDescription();
    remoteImageUrl = book.remoteImageUrl();
    thumbnailRemoteImageUrl = book.thumbnailRemoteImageUrl();
    m_localImage = book.localImage();
    googleBookUrlString = book.googleBookUrl();
    goodreadsUrlString = book.goodreadsUrl();
    averageRating = book.averageRating();
    // A stored count of zero or less is not taken over; pageCount then keeps its initial value.
    if (book.pageCount() > 0)
        pageCount = book.pageCount();
    state = book.bookState();
    readStatus = book.bookReadStatus();
    personalComment = book.personalComment();
    // A record without a quote list gives an empty one, so the two cases look alike afterwards.
    quoteList = book.quoteList().value_or(QStringList());
    loanedDate = book.loanedDate();

    // The parts are a local result, so each list is moved out instead of copied and must not be
    // read from it again.
    StoredBookParts parts = StoredBookParts::read(book);
    authorList = std::move(parts.authors);
    categoryList = std::move(parts.categories);
    tagList = std::move(parts.tags);
    series = std::move(parts.series);
    loaned = std::move(parts.loaned);
}

} // namespace shelvara

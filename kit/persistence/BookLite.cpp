/*
 * Copies a stored record into a value that can be read without going back to the record. Plain
 * properties are copied in the initializer list, the related parts through StoredBookParts.
 * Equality and hash rest on the same four fields.
 */
#include "kit/persistence/BookLite.h"

#include "kit/model/Hasher.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/StoredBookParts.h"

namespace shelvara {

BookLite::BookLite(const CDBook& book)
    : m_id(book.id()), m_googleId(book.googleId()), m_goodreadsId(book.goodreadsId()),
      m_isbn10(book.isbn10()), m_isbn13(book.isbn13()), m_title(book.title()), m_publisher(book.publisher()),
      m_releaseDate(book.releaseDate()), m_startReadingDate(book.startReadingDate()),
      m_endReadingDate(book.endReadingDate()), m_description(book.bookDescription()),
      m_averageRating(book.averageRating()), m_state(book.bookState()), m_readStatus(book.bookReadStatus()),
      m_personalComment(book.personalComment()), m_quoteList(book.quoteList().value_or(QStringList())),
      m_loanedDate(book.loanedDate()) {
    // A count of 0 or less stays absent, so a reader sees no page count instead of 0.
    if (book.pageCount() > 0)
        m_pageCount = book.pageCount();
    // One read yields all the related parts, which are then moved out one by one.
    StoredBookParts parts = StoredBookParts::read(book);
    m_authorList = std::move(parts.authors);
    m_categoryList = std::move(parts.categories);
    m_tagList = std::move(parts.tags);
    m_series = std::move(parts.series);
    m_loaned = std::move(parts.loaned);
}

bool BookLite::operator==(const BookLite& other) const {
    return textEquals(m_id, other.m_id) && textEquals(m_title, other.m_title) &&
           m_authorList == other.m_authorList && m_categoryList == other.m_categoryList;
}

size_t qHash(const BookLite& book, size_t seed) {
    Hasher hasher(seed);
    hasher.add(book.id());
    // Hashing the presence first makes an absent title feed the hash differently from an empty
    // one.
    hasher.add(book.title().has_value());
    if (book.title())
        hasher.add(*book.title());
    // The count marks where the authors end and the categories begin.
    hasher.add(qint64(book.authorList().size()));
    for (const Author& author : book.authorList())
        hasher.add(author);
    hasher.add(qint64(book.categoryList().size()));
    for (const Category& category : book.categoryList())
        hasher.add(category);
    return hasher.result();
}

} // namespace shelvara

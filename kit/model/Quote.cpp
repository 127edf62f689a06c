/*
 * Builds, compares and hashes quotes: the hash takes in the same three members that equality
 * compares, so a field added to one function must go into the other too.
 */
#include "kit/model/Quote.h"

#include "kit/model/Hasher.h"

namespace shelvara {

Quote::Quote(QString id, QString text, std::optional<Book> associatedBook)
    : m_id(std::move(id)), m_text(std::move(text)), m_associatedBook(std::move(associatedBook)) {}

bool Quote::operator==(const Quote& other) const {
    return textEquals(m_id, other.m_id) && textEquals(m_text, other.m_text) &&
           m_associatedBook == other.m_associatedBook;
}

size_t qHash(const Quote& quote, size_t seed) {
    return Hasher(seed).add(quote.id()).add(quote.text()).add(quote.associatedBook()).result();
}

} // namespace shelvara

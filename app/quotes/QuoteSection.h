#pragma once
// The section of the quote list that holds the quotes of one book: the book's identifier and the header
// text. A section whose header changes is another section.

#include <QHashFunctions>
#include <QString>

namespace shelvara {

struct QuoteSection {
    QString id;
    QString title;

    bool operator==(const QuoteSection& other) const = default;
};

inline size_t qHash(const QuoteSection& section, size_t seed = 0) {
    return qHashMulti(seed, section.id, section.title);
}

} // namespace shelvara

#pragma once
// The quote as the quote widget draws it: the book's identifier and title and one of its quotes (none when
// the book has no quote), with the link a click opens.

#include "kit/model/Book.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace shelvara {

struct QuoteViewModel {
    QString bookId;
    QString bookName;
    std::optional<QString> quote;

    // Built like BookViewModel::bookURL from the book's identifier.
    std::optional<QUrl> bookURL() const;

    // The view model of a stored book and the quote chosen from it; an untitled book is named "---".
    static QuoteViewModel fromBook(const Book& book, std::optional<QString> quote);
};

} // namespace shelvara

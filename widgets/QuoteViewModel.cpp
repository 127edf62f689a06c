/*
 * Builds the quote's view model and its link; only a missing title is replaced, so one that is set
 * but empty stays empty.
 */
#include "widgets/QuoteViewModel.h"

#include "kit/model/BookLink.h"

namespace shelvara {

std::optional<QUrl> QuoteViewModel::bookURL() const {
    return BookLink::openableUrl(bookId);
}

QuoteViewModel QuoteViewModel::fromBook(const Book& book, std::optional<QString> quote) {
    return QuoteViewModel{book.id, book.title.value_or(QStringLiteral("---")), std::move(quote)};
}

} // namespace shelvara

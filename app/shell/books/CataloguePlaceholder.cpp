/*
 * Picks between two placeholders, each an image with a localized text, and hands it to the view;
 * nothing is kept between calls, and the choice rests on the kind of error alone.
 */
#include "app/shell/books/CataloguePlaceholder.h"

#include "app/shell/books/ListAssets.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "kit/remote/RemoteBookRepository.h"
#include "platform/core/Localized.h"

namespace shelvara {

void CataloguePlaceholder::showSearch(SearchableBookListViewProtocol& view) {
    view.setPlaceholder(ListAssets::image(QStringLiteral("book-search")),
                        platform::Localized::string(QStringLiteral("SearchBookPlaceholder")));
}

void CataloguePlaceholder::showUnreachable(SearchableBookListViewProtocol& view,
                                           const platform::Error& error) {
    // The cloud in the tint of the app: the network, not a book, is what is missing.
    view.setPlaceholder(
        Icons::image(QStringLiteral("icloud"), QSize(ListAssets::defaultSide, ListAssets::defaultSide),
                     Colors::defaultTintColor()),
        platform::Localized::format(QStringLiteral("CatalogueUnreachable"), {error.description()}));
}

bool CataloguePlaceholder::showOutcome(SearchableBookListViewProtocol& view,
                                       const platform::Result<QList<Book>>& result) {
    // The error is read only after the result is known to have failed. A failure of another kind
    // falls through: it shows the invitation and returns true.
    if (!result && RemoteBookRepository::isRequestFailure(result.error())) {
        showUnreachable(view, result.error());
        return false;
    }
    // A successful answer gets here even when it holds books, as the list is not looked at.
    showSearch(view);
    return true;
}

} // namespace shelvara

#pragma once
// What the book collection screen shows in place of results of a catalogue search: the invitation to
// search (also when the catalogue found nothing) or, when the catalogue's request failed, that it cannot
// be reached and why. Used by the online search and by the form's search for missing fields.

#include "app/shell/books/SearchableBookListViewProtocol.h"
#include "kit/model/Book.h"
#include "platform/core/Error.h"

#include <QList>

namespace shelvara {

class CataloguePlaceholder {
public:
    static void showSearch(SearchableBookListViewProtocol& view);
    static void showUnreachable(SearchableBookListViewProtocol& view, const platform::Error& error);
    // The placeholder for the outcome of a search: unreachable for a failed request, else the invitation.
    // Returns whether the catalogue could be reached.
    static bool showOutcome(SearchableBookListViewProtocol& view,
                            const platform::Result<QList<Book>>& result);
};

} // namespace shelvara

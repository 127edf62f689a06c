#pragma once
// What a book-list presenter tells the book collection screen: the books (replaced or a page appended),
// the layout and selection mode, the empty state and the no-result panel, the title and bar items, the
// search text, and the quick tags of the context menu. The screen is the only implementation; the bar
// items and the search bar stay the screen's own, the presenter only says which ones show.

#include "app/shell/flow/MainViewProtocol.h"
#include "kit/model/Book.h"
#include "kit/model/BookCell.h"
#include "kit/model/Tag.h"

#include <QImage>
#include <QList>
#include <optional>

namespace shelvara {

class SearchableBookListViewProtocol : public MainViewProtocol {
public:
    // The layout of the cells; updateLayout() applies a change.
    virtual BookCell bookType() const = 0;
    virtual void setBookType(BookCell type) = 0;
    // The most used tags, offered in the context menu of a book.
    virtual QList<Tag> topTags() const = 0;
    virtual void setTopTags(const QList<Tag>& tags) = 0;
    // The books marked in selection mode.
    virtual QList<Book> selectedBooks() const = 0;
    virtual void setSelectedBooks(const QList<Book>& books) = 0;
    // Selection mode; updateSelectionMode() applies a change.
    virtual bool isSelectionEnabled() const = 0;
    virtual void setSelectionEnabled(bool enabled) = 0;
    // The placeholder of the search bar, kept for a bar made later and shown by the one shown now.
    virtual std::optional<QString> searchBarPlaceholder() const = 0;
    virtual void setSearchBarPlaceholder(const std::optional<QString>& placeholder) = 0;
    // The large title at the left of the bar, replacing the one shown.
    virtual void showLeftTitle(const QString& title) = 0;

    virtual void focusSearch() = 0;
    virtual void setSearchText(const std::optional<QString>& text) = 0;
    // Replaces the books; nothing is applied when they equal the shown ones (the flags are kept all the
    // same).
    virtual void reloadBooks(const QList<Book>& books, bool animated, bool showPlaceholderIfEmpty,
                             bool showCategory, bool showSeries, bool showTagList, bool showLoan) = 0;
    // Appends a page; books already shown (same identifier) are left out.
    virtual void appendBooks(const QList<Book>& books) = 0;
    // Whether more books may come after those shown (further pages of the list); while the user holds the
    // list at its end, a sign there says that they are coming. None come until told otherwise.
    virtual void setMoreBooksComing(bool coming) = 0;
    // A new query (search, filter, sort) replaces the books: the list no longer follows its end.
    virtual void stopFollowingEnd() = 0;
    virtual void updateLayout() = 0;
    virtual void updateSelectionMode() = 0;
    virtual void setPlaceholder(const std::optional<QImage>& image,
                                const std::optional<QString>& message) = 0;
    virtual void setAdditionalAction(bool hidden, const std::optional<QString>& message,
                                     const std::optional<QString>& buttonTitle,
                                     const std::optional<QImage>& image) = 0;
    // Each shows its bar item (made once, kept while shown) or takes it away.
    virtual void showDismissButton(bool show) = 0;
    virtual void showAddButton(bool show) = 0;
    virtual void showSortButton(bool show) = 0;
    virtual void showFilterButton(bool show, bool isFilterApplied) = 0;
    virtual void showResetFilterButton(bool show) = 0;
    virtual void showEditButton(bool show) = 0;
    virtual void showActionButton(bool show) = 0;
    virtual void showAdvancedSearchButton(bool show) = 0;
};

} // namespace shelvara

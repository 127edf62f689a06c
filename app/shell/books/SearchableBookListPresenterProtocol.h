#pragma once
// What the book collection screen asks of the presenter that drives it: its menus and key commands, its
// life cycle, the search text, taps, bar buttons, the context menu of a book, key commands and paging.
// The screen owns the presenter; the presenter holds the screen weakly.

#include "app/shell/flow/KeyAction.h"
#include "kit/model/Book.h"
#include "kit/model/ReadStatus.h"
#include "kit/model/Tag.h"
#include "platform/ui/Menu.h"

#include <memory>
#include <vector>

namespace shelvara {

class SearchableBookListViewProtocol;

class SearchableBookListPresenterProtocol {
public:
    virtual ~SearchableBookListPresenterProtocol() = default;

    // Menus of the bulk-action, add and action items (null: no menu).
    virtual std::shared_ptr<platform::Menu> editActionsMenu() = 0;
    virtual std::shared_ptr<platform::Menu> addMenu() = 0;
    virtual std::shared_ptr<platform::Menu> actionMenu() = 0;
    virtual std::vector<KeyAction> keyActions() const = 0;
    // The screen passes itself once its view loaded; the presenter keeps it weakly.
    virtual void attach(const std::shared_ptr<SearchableBookListViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void viewDidAppear() = 0;
    // The settled search text, trimmed and not empty.
    virtual void search(const QString& text) = 0;
    virtual void cancelSearch() = 0;
    virtual void searchButtonDidTap(const QString& text) = 0;
    // A book tapped outside selection mode.
    virtual void didSelect(const Book& book) = 0;
    virtual void dismissDidTap() = 0;
    virtual void addDidTap() = 0;
    virtual void sortDidTap() = 0;
    virtual void filterDidTap() = 0;
    virtual void resetDidTap() = 0;
    virtual void additionalActionDidTap() = 0;
    virtual void advancedSearchDidTap() = 0;
    // The context menu of one book.
    virtual void moveToLibrary(const Book& book) = 0;
    virtual void moveToWishlist(const Book& book) = 0;
    virtual void remove(const Book& book) = 0;
    virtual void set(const Book& book, ReadStatus readStatus) = 0;
    virtual void add(const Tag& tag, const Book& to) = 0;
    // The bulk-action item without a menu; called only with a non-empty selection.
    virtual void actionDidTap() = 0;
    virtual void searchOnlineCommand() = 0;
    virtual void insertCommand() = 0;
    virtual void settingsCommand() = 0;
    // The last shown book is about to be displayed.
    virtual void fetchNextPage() = 0;
};

} // namespace shelvara

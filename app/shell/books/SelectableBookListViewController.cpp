/*
 * Drives a picker list whose selection belongs to the presenter: the screen passes taps and
 * commands on and shows the answer. reload() turns the presenter's sections into a snapshot for
 * the data source, and the shared cell painter asks isMarked() for the state of a row. Those
 * answers are cached in m_marks, which reload() empties and didTapItem() updates, so painting
 * seldom has to ask the presenter. A single search bar moves between the navigation bar and a row
 * above the list as the width changes. The view must be loaded before the data source exists, and
 * tearDown() cuts the link to the presenter.
 */
#include "app/shell/books/SelectableBookListViewController.h"

#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/TitleSearchField.h"
#include "app/shell/flow/AppStoryboard.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Colors.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"

#include <QVBoxLayout>
#include <unordered_set>
#include <utility>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(SelectableBookListViewController, AppStoryboard::search)

SelectableBookListViewController::SelectableBookListViewController() {
    m_covers = new BookCoverCache(400, this);
    m_cell.covers = m_covers;
    m_cell.isSelected = [this](const SelectableItem& item) { return isMarked(item); };
    // A cover may arrive after its row was painted, so the visible rows are painted again. The
    // list is checked because the cache exists from construction, but the list only from
    // loadView() on.
    connect(m_covers, &BookCoverCache::coverLoaded, this, [this] {
        if (m_collectionView)
            m_collectionView->viewport()->update();
    });
}

// The data source hands out the address of m_cell, so it is dropped here while the members it
// refers to are still alive.
SelectableBookListViewController::~SelectableBookListViewController() {
    m_covers->cancelAllLoads();
    m_dataSource.reset();
}

QWidget* SelectableBookListViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_searchRow = TitleSearchField::makeRow(view);
    layout->addWidget(m_searchRow);
    m_collectionView = new platform::CollectionView(view);
    m_collectionView->setObjectName(QStringLiteral("collectionView"));
    layout->addWidget(m_collectionView);
    return view;
}

void SelectableBookListViewController::viewDidLoad() {
    // A regular width gets two columns, any other width one.
    m_collectionView->setCollectionLayout([](int, const platform::LayoutEnvironment& environment) {
        platform::CollectionLayoutSection section;
        section.columns = environment.horizontalSizeClass == platform::SizeClass::regular ? 2 : 1;
        section.itemHeight = SelectableBookCollectionViewCell::rowHeight;
        section.estimatedHeight = true;
        return section;
    });
    // The same painter is returned for all items, so m_cell must not hold state that belongs to
    // one row.
    m_dataSource = std::make_unique<DataSource>(
        m_collectionView, [this](const platform::IndexPath&, const SelectableItem&) { return &m_cell; });
    connect(m_collectionView, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didTapItem(path); });
    // Covers are requested at the size paint() draws them, before their rows come into view. A
    // path that no longer leads to an item, or an item without a book, is passed over.
    connect(m_collectionView, &platform::CollectionView::prefetchItems, this,
            [this](const std::vector<platform::IndexPath>& paths) {
                for (const auto& path : paths)
                    if (const SelectableItem* item = m_dataSource->itemIdentifier(path))
                        if (const Book* book = item->associated<Book>())
                            m_covers->prefetch(*book, SelectableBookCollectionViewCell::coverSize);
            });
    // The search bar and the data source are in place before the presenter is attached, because a
    // presenter may answer attach() with reload() straight away, which applies to m_dataSource.
    layoutSearchBar();
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<SelectableListViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
}

void SelectableBookListViewController::viewWillAppear(bool) {
    sizeNavigationBarToFitLater(*this);
}

// std::exchange returns the old flag, so the field takes the focus on the first appearance and not
// when the screen comes back later.
void SelectableBookListViewController::viewDidAppear(bool) {
    // A pick list opens ready for typing.
    if (!std::exchange(m_appeared, true))
        TitleSearchField::focusInSheet(*this, searchBar());
}

void SelectableBookListViewController::viewWillDisappear(bool) {
    if (presenter)
        presenter->viewWillDisappear();
}

void SelectableBookListViewController::viewDidResize(const QSize&, const QSize&) {
    layoutSearchBar();
}

platform::SearchBar* SelectableBookListViewController::searchBar() const {
    return m_searchBar.data();
}

// No flag records where the bar sits; the title view itself is compared, so the answer follows the
// navigation item.
bool SelectableBookListViewController::isSearchBarInNavigationBar() const {
    return m_searchBar && navigationItem().titleView() == m_searchBar.data();
}

// The signals are cut first, so taking the bar away cannot start a search or a cancel. Its place
// must be looked up before m_searchBar is cleared, since the lookup compares against it. In the
// row the bar is deleted later, not at once, as this may run inside one of its own signals.
// Without a bar nothing happens.
void SelectableBookListViewController::removeSearchBar() {
    auto* bar = searchBar();
    if (!bar)
        return;
    disconnect(bar, nullptr, this, nullptr);
    if (isSearchBarInNavigationBar()) {
        navigationItem().setTitleView(nullptr);
    } else {
        bar->hide();
        bar->deleteLater();
    }
    m_searchBar = nullptr;
    m_searchRow->hide();
    m_collectionView->setSearchField(nullptr);
}

// Runs on load, on each resize and when searching is switched on or off, so it must be harmless to
// repeat: an existing bar is reused and only placed anew.
void SelectableBookListViewController::layoutSearchBar() {
    if (!isViewLoaded())
        return;
    if (!m_searchable) {
        removeSearchBar();
        return;
    }
    double width = 0;
    if (auto navigation = navigationController())
        width = navigation->navigationBar()->width();
    else
        width = view()->width();
    // A width of exactly searchBarMinimumWidth still counts as narrow.
    const bool wide = width > searchBarMinimumWidth;
    // The bar is made on first need, and again after removeSearchBar() cleared the pointer, so its
    // connections are set up here together with it.
    if (!m_searchBar) {
        auto* bar = new platform::SearchBar;
        bar->setPlaceholder(platform::Localized::string(QStringLiteral("Search")));
        bar->setFieldBackgroundColor(Colors::systemGray6());
        connect(bar, &platform::SearchBar::textDidChange, this,
                [this](const QString& text) { searchTextDidChange(text); });
        connect(bar, &platform::SearchBar::cancelButtonClicked, this, [this] {
            if (presenter)
                presenter->cancelSearch();
        });
        m_searchBar = bar;
    }
    // A bar too narrow for the field beside the title and the buttons gets it in a row of its own above
    // the books, so the search stays within reach at every width.
    if (wide && !isSearchBarInNavigationBar())
        if (auto navigation = navigationController())
            configureNavigationBar(*navigation, BookCellProtocol::groupedBackground());
    TitleSearchField::place(navigationItem(), m_searchRow, m_searchBar, wide);
    m_collectionView->setSearchField(m_searchBar->textField());
}

// The flag is set before the view is loaded, because viewDidLoad() already lays out the search bar
// by it. The call after that serves a view that was loaded earlier.
void SelectableBookListViewController::setIsSearchable(bool searchable) {
    m_searchable = searchable;
    loadViewIfNeeded();
    layoutSearchBar();
}

// The text is not passed on; m_search only learns that it changed.
void SelectableBookListViewController::searchTextDidChange(const QString&) {
    m_search.textDidChange();
}

void SelectableBookListViewController::reloadSearch() {
    m_search.run();
}

// Asks the presenter once per item and keeps the answer, as painting calls this for every visible
// row on each repaint. Without a presenter an item not yet cached counts as unmarked.
bool SelectableBookListViewController::isMarked(const SelectableItem& item) {
    auto found = m_marks.find(item);
    if (found != m_marks.end())
        return *found;
    const bool marked = presenter && presenter->isSelected(item);
    m_marks.insert(item, marked);
    return marked;
}

// Replaces the whole content. The sections are added first and filled afterwards, so a section
// without items, or one whose items all appeared earlier, is still in the snapshot.
void SelectableBookListViewController::reload(const std::vector<SelectableItemSectionViewModel>& sections,
                                              bool animated) {
    loadViewIfNeeded();
    DataSource::Snapshot snapshot;
    for (const auto& model : sections)
        snapshot.appendSections({model.section});
    // Each item once, where it first appears (hashed, and not copied to be compared: a picker may hold the
    // whole library).
    struct Hash {
        std::size_t operator()(const SelectableItem* item) const {
            return std::hash<SelectableItem>()(*item);
        }
    };
    struct Equal {
        bool operator()(const SelectableItem* a, const SelectableItem* b) const { return *a == *b; }
    };
    // Holds pointers into the caller's sections, which stay put during this call. With sections
    // {1, 2} and {2, 3} the second keeps only 3, and count ends at 3.
    std::unordered_set<const SelectableItem*, Hash, Equal> seen;
    std::size_t count = 0;
    for (const auto& model : sections) {
        std::vector<SelectableItem> items;
        items.reserve(model.items.size());
        for (const auto& item : model.items)
            if (seen.insert(&item).second)
                items.push_back(item);
        count += items.size();
        snapshot.appendItems(items, model.section);
    }
    // The selection may have changed along with the items, so the old answers go before the new
    // content can be painted.
    m_marks.clear();
    // Animation stops at 5000 items after duplicates are dropped: 4999 may still animate, 5000 do
    // not.
    m_dataSource->apply(std::move(snapshot), animated && count < 5000);
    // Marks are not part of the snapshot, so a change of selection alone needs this repaint.
    m_collectionView->viewport()->update();
}

void SelectableBookListViewController::didTapItem(const platform::IndexPath& path) {
    if (!m_dataSource)
        return;
    const SelectableItem* found = m_dataSource->itemIdentifier(path);
    if (!found)
        return;
    // Copied, because the presenter may call reload() while handling the tap, and the pointer
    // leads into the content that would be replaced.
    const SelectableItem item = *found;
    bool selected = false;
    // A choice may close the picker (a single choice does), which tears the screen down and lets go of the
    // presenter: it is held here until the tap is done.
    if (const auto keep = presenter) {
        keep->didSelect(item);
        // Asked after didSelect(), since the presenter decides whether the tap picked the item,
        // unpicked it or changed nothing.
        selected = keep->isSelected(item);
    }
    // With single choice the rest of the tapped section is unmarked in the cache without asking
    // the presenter. The loop covers the tapped item too, so its real state must be written
    // afterwards: moving from 3 to 7 sets both to false, then 7 to true.
    if (!m_multipleSelection)
        for (const auto& other : m_dataSource->snapshot().itemsInSection(path.section))
            m_marks.insert(other, false);
    m_marks.insert(item, selected);
    m_collectionView->viewport()->update();
}

// The title is also kept in m_title, from which setLeftBarButtonItems() puts it back.
void SelectableBookListViewController::setTitle(const QString& title) {
    m_title = title;
    ViewController::setTitle(title);
    setLeftTitle(navigationItem(), std::nullopt);
    setLeftTitle(navigationItem(), title);
}

void SelectableBookListViewController::setRightBarButtonItems(
    const std::vector<std::shared_ptr<platform::BarButtonItem>>& items) {
    navigationItem().setRightBarButtonItems(items);
}

// The title shares the left side with these items, so it is set again after them.
void SelectableBookListViewController::setLeftBarButtonItems(
    const std::vector<std::shared_ptr<platform::BarButtonItem>>& items) {
    navigationItem().setLeftBarButtonItems(items);
    setLeftTitle(navigationItem(), m_title);
}

// Close and done share m_leadingButton, so showing one replaces the other, and hiding either
// empties the left side except for the title.
void SelectableBookListViewController::showCloseButton(bool show) {
    m_leadingButton.reset();
    if (show) {
        // The screen holds the button, so the button's handler holds the screen weakly; a strong
        // pointer would keep both alive for good.
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        m_leadingButton =
            platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::close, [weak] {
                auto self = std::static_pointer_cast<SelectableBookListViewController>(weak.lock());
                if (self && self->presenter)
                    self->presenter->dismiss();
            });
    }
    setLeftBarButtonItems(m_leadingButton ? platform::NavigationItem::Items{m_leadingButton}
                                          : platform::NavigationItem::Items{});
}

// No title means no button. The presenter is looked up at the tap, as tearDown() may have dropped
// it since the button was made.
void SelectableBookListViewController::showDoneButton(const std::optional<QString>& title) {
    m_leadingButton.reset();
    if (title) {
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        m_leadingButton =
            platform::BarButtonItem::withTitle(*title, platform::BarButtonItem::Style::done, [weak] {
                auto self = std::static_pointer_cast<SelectableBookListViewController>(weak.lock());
                if (self && self->presenter)
                    self->presenter->done();
            });
    }
    setLeftBarButtonItems(m_leadingButton ? platform::NavigationItem::Items{m_leadingButton}
                                          : platform::NavigationItem::Items{});
}

std::vector<platform::KeyCommand> SelectableBookListViewController::keyCommands() const {
    if (!presenter)
        return {};
    const auto actions = presenter->keyActions();
    if (!actions)
        return {};
    // The cast is needed because weak_from_this() on a const object gives a pointer to const,
    // while the handlers call non-const methods.
    std::weak_ptr<platform::ViewController> weak =
        const_cast<SelectableBookListViewController*>(this)->weak_from_this();
    auto screen = [weak] { return std::static_pointer_cast<SelectableBookListViewController>(weak.lock()); };
    std::vector<platform::KeyCommand> commands;
    for (KeyAction action : *actions) {
        switch (action) {
        // The bar is looked up when the key is pressed: it may have been removed or made anew
        // since, and without one the key does nothing.
        case KeyAction::search:
            commands.push_back(keyCommand(action, [screen] {
                if (auto self = screen())
                    if (auto* bar = self->searchBar())
                        bar->focus();
            }));
            break;
        case KeyAction::dismiss:
        case KeyAction::save:
            commands.push_back(keyCommand(action, [screen] {
                if (auto self = screen(); self && self->presenter)
                    self->presenter->dismiss();
            }));
            break;
        default:
            break;
        }
    }
    return commands;
}

// The presenter is told to let go of the view before the pointer is dropped. From then on the
// handlers find no presenter and do nothing. The pending search is cancelled before the bar goes.
// This can run in the middle of didTapItem(), which holds its own reference to the presenter.
void SelectableBookListViewController::tearDown() {
    if (presenter)
        presenter->detachView();
    presenter.reset();
    m_search.cancel();
    if (isViewLoaded())
        removeSearchBar();
    m_covers->cancelAllLoads();
}

} // namespace shelvara

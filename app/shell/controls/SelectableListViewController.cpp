/*
 * Runs a pick list between a table and its presenter. Loading builds the table and data source,
 * then attaches the presenter, which fills the screen through reload and the bar setters. Taps,
 * searches and buttons go back to the presenter, and the check marks shown are its answers, cached
 * per item until the next reload. The navigation item's title view is the only record of the
 * search bar, which is re-evaluated whenever the width may have changed. After tearDown the
 * presenter is null, so the handlers test it before each use.
 */
#include "app/shell/controls/SelectableListViewController.h"

#include "app/shell/controls/TitleSearchField.h"
#include "app/shell/flow/AppStoryboard.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(SelectableListViewController, AppStoryboard::search)

namespace {
const QColor systemGroupedBackground(242, 242, 247);
} // namespace

SelectableListViewController::SelectableListViewController() {
    m_cell.checkmark = [this](const SelectableItem& item) { return checkmark(item); };
}

SelectableListViewController::~SelectableListViewController() {
    // Members are destroyed in reverse order of declaration, which would remove the cell and the
    // check marks before the data source whose callback hands out that cell. Resetting it here
    // makes it go first.
    m_dataSource.reset();
}

QWidget* SelectableListViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_table = new platform::CollectionView(view);
    m_table->setObjectName(QStringLiteral("tableView"));
    layout->addWidget(m_table, 1);
    m_selectContainer = new QWidget(view);
    auto* containerLayout = new QHBoxLayout(m_selectContainer);
    containerLayout->setContentsMargins(20, 12, 20, 12);
    m_selectButton = new QPushButton(m_selectContainer);
    containerLayout->addWidget(m_selectButton);
    layout->addWidget(m_selectContainer);
    connect(m_selectButton, &QPushButton::clicked, this, [this] { selectDidTap(); });
    return view;
}

void SelectableListViewController::viewDidLoad() {
    // The table and data source must exist before the presenter is attached, since it may call
    // reload from within attach. Attaching also needs the controller to be owned by a shared_ptr;
    // otherwise the lock yields null and the presenter never gets its view.
    setupTableView();
    updateSearchBar();
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<SelectableListViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
}

void SelectableListViewController::setupTableView() {
    m_table->setCollectionLayout([](int, const platform::LayoutEnvironment&) {
        platform::CollectionLayoutSection section;
        section.itemHeight = 44;
        section.estimatedHeight = true;
        return section;
    });
    m_dataSource = std::make_unique<DataSource>(
        m_table, [this](const platform::IndexPath&, const SelectableItem&) { return cellRenderer(); });
    connect(m_table, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didTapRow(path); });
    m_selectButton->setText(platform::Localized::string(QStringLiteral("Select")));
}

// Inside a navigation controller the bar's width counts, because the search field sits there; the
// view's own width is the fallback.
double SelectableListViewController::referenceWidth() {
    if (auto navigation = navigationController())
        return navigation->navigationBar()->width();
    return view()->width();
}

platform::SearchBar* SelectableListViewController::makeSearchBar() {
    auto* bar = new platform::SearchBar;
    bar->setPlaceholder(platform::Localized::string(QStringLiteral("Search")));
    bar->setFieldBackgroundColor(Colors::systemGray6());
    connect(bar, &platform::SearchBar::textDidChange, this, [this](const QString& text) {
        if (!presenter)
            return;
        // Clearing the field sends both calls, search with the empty text and then cancelSearch,
        // so a presenter must accept the pair in that order.
        presenter->search(text);
        if (text.isEmpty())
            presenter->cancelSearch();
    });
    connect(bar, &platform::SearchBar::cancelButtonClicked, this, [this] {
        if (presenter)
            presenter->cancelSearch();
    });
    if (auto navigation = navigationController())
        configureNavigationBar(*navigation, systemGroupedBackground);
    return bar;
}

platform::SearchBar* SelectableListViewController::searchBar() const {
    return qobject_cast<platform::SearchBar*>(navigationItem().titleView());
}

void SelectableListViewController::updateSearchBar() {
    // The comparison is strict: a bar exactly 500 wide gets no search field, one 501 wide does.
    const bool wide = referenceWidth() > searchBarMinimumWidth;
    if (m_searchable && wide) {
        if (!searchBar())
            navigationItem().setTitleView(makeSearchBar());
    } else if (navigationItem().titleView()) {
        navigationItem().setTitleView(nullptr);
    }
    auto* bar = searchBar();
    m_table->setSearchField(bar ? bar->textField() : nullptr);
}

void SelectableListViewController::viewDidResize(const QSize&, const QSize&) {
    updateSearchBar();
}

void SelectableListViewController::viewWillAppear(bool) {
    // The bar's width may differ from what it was when the view loaded, so the choice is made
    // again before the list shows.
    updateSearchBar();
    sizeNavigationBarToFitLater(*this);
}

void SelectableListViewController::viewDidAppear(bool) {
    // A pick list opens ready for typing.
    if (!std::exchange(m_appeared, true))
        TitleSearchField::focusInSheet(*this, searchBar());
}

void SelectableListViewController::viewWillDisappear(bool) {
    if (presenter)
        presenter->viewWillDisappear();
}

// The presenter is asked once per item, and the answer, even a false given for want of a
// presenter, stays until reload clears it or a tap overwrites it. A choice changed elsewhere
// therefore shows only after a reload.
bool SelectableListViewController::checkmark(const SelectableItem& item) {
    auto found = m_checkmarks.find(item);
    if (found != m_checkmarks.end())
        return found->second;
    const bool chosen = presenter && presenter->isSelected(item);
    m_checkmarks.emplace(item, chosen);
    return chosen;
}

void SelectableListViewController::tearDown() {
    // The presenter is told to let go of the view before the reference to it is dropped. The bar's
    // signals are cut before the bar is removed, so nothing it emits on the way out reaches this
    // screen.
    if (presenter)
        presenter->detachView();
    presenter.reset();
    if (auto* bar = searchBar())
        disconnect(bar, nullptr, this, nullptr);
    navigationItem().setTitleView(nullptr);
    if (m_table)
        m_table->setSearchField(nullptr);
}

void SelectableListViewController::setIsSearchable(bool searchable) {
    // Set before the view loads, so that the bar set up during loading already follows the new
    // value.
    m_searchable = searchable;
    loadViewIfNeeded();
    updateSearchBar();
}

void SelectableListViewController::setMultipleSelection(bool multiple) {
    m_multipleSelection = multiple;
}

void SelectableListViewController::reload(const std::vector<SelectableItemSectionViewModel>& sections,
                                          bool animated) {
    loadViewIfNeeded();
    DataSource::Snapshot snapshot;
    for (const auto& model : sections) {
        snapshot.appendSections({model.section});
        snapshot.appendItems(model.items, model.section);
    }
    // Rows drawn from now on ask the presenter again.
    m_checkmarks.clear();
    m_dataSource->apply(std::move(snapshot), animated);
    // A row whose identity is unchanged is no difference to the data source, yet its mark may have
    // changed, so the visible rows are repainted in any case.
    m_table->viewport()->update();
}

void SelectableListViewController::showLeftTitle(const std::optional<QString>& title) {
    setLeftTitle(navigationItem(), std::nullopt);
    if (title)
        setLeftTitle(navigationItem(), title);
}

void SelectableListViewController::setTitle(const QString& title) {
    m_rawTitle = title;
    showLeftTitle(title);
}

void SelectableListViewController::setSelectButtonHidden(bool hidden) {
    loadViewIfNeeded();
    m_selectContainer->setHidden(hidden);
}

void SelectableListViewController::setRightBarButtonItems(
    const std::vector<std::shared_ptr<platform::BarButtonItem>>& items) {
    navigationItem().setRightBarButtonItems(items);
}

void SelectableListViewController::setLeftBarButtonItems(
    const std::vector<std::shared_ptr<platform::BarButtonItem>>& items) {
    navigationItem().setLeftBarButtonItems(items);
    // The items just set hold only buttons, so the title is applied again after them. Without a
    // title set there is nothing to restore.
    if (m_rawTitle)
        setLeftTitle(navigationItem(), m_rawTitle);
}

// The close and done buttons share one leading slot: showing either replaces the other, and hiding
// either clears whichever is there. Close leads to the presenter's dismiss, done to its done.
void SelectableListViewController::showCloseButton(bool show) {
    if (!show) {
        m_leadingButton.reset();
        setLeftBarButtonItems({});
        return;
    }
    // The button may outlive the screen, so its action holds the controller weakly and does
    // nothing once it is gone. A strong reference would form a cycle through m_leadingButton.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_leadingButton =
        platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::close, [weak] {
            if (auto self = std::dynamic_pointer_cast<SelectableListViewController>(weak.lock()))
                self->dismissCommand();
        });
    setLeftBarButtonItems({m_leadingButton});
}

void SelectableListViewController::showDoneButton(const std::optional<QString>& title) {
    if (!title) {
        m_leadingButton.reset();
        setLeftBarButtonItems({});
        return;
    }
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_leadingButton =
        platform::BarButtonItem::withTitle(*title, platform::BarButtonItem::Style::done, [weak] {
            if (auto self = std::dynamic_pointer_cast<SelectableListViewController>(weak.lock()))
                self->selectDidTap();
        });
    setLeftBarButtonItems({m_leadingButton});
}

void SelectableListViewController::showAddButton(bool show) {
    if (!show) {
        m_addButton.reset();
        setRightBarButtonItems({});
        return;
    }
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_addButton =
        platform::BarButtonItem::withImage(Icons::add(), platform::BarButtonItem::Style::done, [weak] {
            if (auto self = std::dynamic_pointer_cast<SelectableListViewController>(weak.lock());
                self && self->presenter)
                self->presenter->addDidTap();
        });
    setRightBarButtonItems({m_addButton});
}

void SelectableListViewController::didTapRow(const platform::IndexPath& path) {
    if (!m_dataSource)
        return;
    const SelectableItem* tapped = m_dataSource->itemIdentifier(path);
    if (!tapped)
        return;
    // Copied because didSelect may reload the list, which could leave the pointer into the data
    // source dangling.
    const SelectableItem item = *tapped;
    if (presenter)
        presenter->didSelect(item);
    // Asked after didSelect, so the mark follows the presenter's decision: a tap may choose the
    // row, release it or change nothing.
    const bool chosen = presenter && presenter->isSelected(item);
    if (!m_multipleSelection) {
        for (const auto& visible : m_table->indexPathsForVisibleItems())
            if (visible.section == path.section)
                if (const SelectableItem* row = m_dataSource->itemIdentifier(visible))
                    m_checkmarks[*row] = false;
    }
    m_checkmarks[item] = chosen;
    m_table->viewport()->update();
}

void SelectableListViewController::selectDidTap() {
    if (presenter)
        presenter->done();
}

void SelectableListViewController::searchCommand() {
    if (auto* bar = searchBar())
        bar->focus();
}

void SelectableListViewController::dismissCommand() {
    if (presenter)
        presenter->dismiss();
}

std::vector<platform::KeyCommand> SelectableListViewController::keyCommands() const {
    std::vector<platform::KeyCommand> commands;
    if (!presenter)
        return commands;
    // No presenter, no list of actions and an empty list all give no commands. Actions other than
    // the three handled below are skipped, and save leads to the same dismiss call as dismiss.
    const auto actions = presenter->keyActions();
    if (!actions)
        return commands;
    auto* self = const_cast<SelectableListViewController*>(this);
    for (KeyAction action : *actions) {
        switch (action) {
        case KeyAction::search:
            commands.push_back(keyCommand(action, [self] { self->searchCommand(); }));
            break;
        case KeyAction::save:
        case KeyAction::dismiss:
            commands.push_back(keyCommand(action, [self] { self->dismissCommand(); }));
            break;
        default:
            break;
        }
    }
    return commands;
}

} // namespace shelvara

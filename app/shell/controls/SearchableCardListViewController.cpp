/*
 * Provides the common frame of a searchable list screen: a collection view with a placeholder
 * above it, and a search field and add button in the navigation item. loadView builds the widgets,
 * finishLoading places the placeholder and fills the bar, and each resize repeats the placement
 * and the bar setup. Bar and key commands lead to the same add handler.
 */
#include "app/shell/controls/SearchableCardListViewController.h"

#include "app/shell/controls/DeleteMenu.h"
#include "app/shell/controls/PlaceholderContainer.h"
#include "app/shell/controls/PlaceholderView.h"
#include "app/shell/flow/KeyAction.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"

#include <QVBoxLayout>

namespace shelvara {

SearchableCardListViewController::SearchableCardListViewController(const char* addToolTipKey,
                                                                   QColor (*background)())
    : m_addToolTipKey(addToolTipKey), m_background(background) {}

QWidget* SearchableCardListViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_collectionView = new platform::CollectionView(view);
    m_collectionView->setObjectName(QStringLiteral("collectionView"));
    layout->addWidget(m_collectionView);
    // The container is left out of the layout, so it has to be placed with centerIn, here and
    // again after each resize. Created after the collection view, it stacks above it.
    m_placeholderContainer = new PlaceholderContainer(view);
    return view;
}

// Must run after loadView, which creates the placeholder container used here.
void SearchableCardListViewController::finishLoading(const QString& title) {
    m_placeholderContainer->centerIn(view()->rect());
    configureSearchBarAndAddButton();
    setLeftTitle(navigationItem(), title);
}

void SearchableCardListViewController::viewDidResize(const QSize&, const QSize&) {
    configureSearchBarAndAddButton();
    m_placeholderContainer->centerIn(view()->rect());
}

// The search field is fitted to the whole navigation bar when there is one, which may be wider
// than this screen's own view.
double SearchableCardListViewController::referenceWidth() {
    if (auto navigation = navigationController())
        return navigation->navigationBar()->width();
    return view()->width();
}

// Bar -------------------------------------------------------------------------------------------------------

platform::SearchBar* SearchableCardListViewController::searchBar() const {
    return TitleSearchField::field(navigationItem());
}

void SearchableCardListViewController::configureSearchBarAndAddButton() {
    // Noted before the update, so that the navigation bar is configured only when the search field
    // has just appeared and not on every resize.
    const bool hadSearchBar = searchBar();
    TitleSearchField::Handlers handlers;
    handlers.search = [this](const QString& text) { searchTextDidChange(text); };
    handlers.cancel = [this] { searchDidCancel(); };
    TitleSearchField::update(navigationItem(), referenceWidth(), this, handlers, m_background());
    if (!hadSearchBar && searchBar())
        if (auto navigation = navigationController())
            configureNavigationBar(*navigation, m_background());
    // This method runs again on each resize; an add button that already exists is kept.
    if (addBarButtonItem())
        return;
    // The action holds the controller weakly, so the button does not keep its own screen alive,
    // and a late trigger does nothing.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto add = platform::BarButtonItem::withImage(Icons::add(), platform::BarButtonItem::Style::done, [weak] {
        if (auto self = std::dynamic_pointer_cast<SearchableCardListViewController>(weak.lock()))
            self->addDidTap();
    });
    add->setToolTip(platform::Localized::string(QLatin1String(m_addToolTipKey)));
    m_addBarButtonItem = add;
    navigationItem().setRightBarButtonItems({add});
}

void SearchableCardListViewController::searchCommand() {
    if (auto* bar = searchBar())
        bar->focus();
}

std::vector<platform::KeyCommand> SearchableCardListViewController::keyCommands() const {
    // The handlers call non-const methods from a const one, hence the cast. They hold a plain
    // pointer, so they are valid only while this controller lives.
    auto* self = const_cast<SearchableCardListViewController*>(this);
    return {keyCommand(KeyAction::addNew, [self] { self->addDidTap(); }),
            keyCommand(KeyAction::search, [self] { self->searchCommand(); })};
}

void SearchableCardListViewController::releaseSearchBar() {
    // The bar's connections to this controller are cut before the title view is removed, so a
    // signal sent during the removal no longer arrives here.
    if (auto* bar = searchBar())
        disconnect(bar, nullptr, this, nullptr);
    navigationItem().setTitleView(nullptr);
}

// Content ---------------------------------------------------------------------------------------------------

void SearchableCardListViewController::fadePlaceholder(bool empty) {
    // The container exists only once loadView has run, so a call that comes early loads the view
    // first.
    loadViewIfNeeded();
    // An empty list alone is not enough: without content the flag passed is false.
    m_placeholderContainer->fade(m_placeholderContainer->hasContent() && empty, placeholderFade);
}

void SearchableCardListViewController::setPlaceholderContent(const std::optional<QImage>& image,
                                                             const std::optional<QString>& message) {
    loadViewIfNeeded();
    m_placeholderContainer->setContent(image, message);
}

// Can be asked before the view is loaded and then gives null; placeholderAlpha gives 1.0 in that
// case.
PlaceholderView* SearchableCardListViewController::placeholderView() const {
    return m_placeholderContainer ? m_placeholderContainer->placeholderView() : nullptr;
}

double SearchableCardListViewController::placeholderAlpha() const {
    return m_placeholderContainer ? m_placeholderContainer->alpha() : 1.0;
}

// Wraps remove so that choosing delete after the controller is gone does nothing; remove may
// therefore refer to the controller.
std::shared_ptr<platform::Menu> SearchableCardListViewController::deleteMenu(std::function<void()> remove) {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    return DeleteMenu::make([weak, remove = std::move(remove)] {
        if (weak.lock())
            remove();
    });
}

} // namespace shelvara

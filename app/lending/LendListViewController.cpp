/*
 * Links the collection view and the presenter in both directions. viewDidLoad builds the layout,
 * the data source and the gesture handlers, then attaches the screen; from there taps, menu
 * choices and search edits go to the presenter, which answers through reload and setPlaceholder.
 * The data source turns an index path back into a contact, and m_lastLoadedItems spares it a list
 * it already shows. tearDown ends the link.
 */
#include "app/lending/LendListViewController.h"

#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/PlaceholderContainer.h"
#include "app/shell/flow/AppStoryboard.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "platform/core/Localized.h"

namespace shelvara {

SHELVARA_REGISTER_SCREEN(LendListViewController, AppStoryboard::lend)

using platform::Localized;

namespace {

constexpr int cardSpacing = 16;

} // namespace

LendListViewController::LendListViewController()
    : SearchableCardListViewController("AddContact", &BookCellProtocol::groupedBackground) {}

LendListViewController::~LendListViewController() {
    // The cell provider hands out the address of m_cell, which is declared after the data source
    // and so would be destroyed before it. The reset makes the data source go while the cell still
    // exists.
    m_dataSource.reset();
}

// The size class matters only above the search bar's minimum width: a regular width of 1023 gives
// two columns and 1024 gives three, while a compact width of 1200 stays at one.
int LendListViewController::columnCount(double width, platform::SizeClass sizeClass) {
    if (width <= searchBarMinimumWidth)
        return 1;
    if (sizeClass != platform::SizeClass::regular)
        return 1;
    return width >= 1024 ? 3 : 2;
}

void LendListViewController::viewDidLoad() {
    auto* cards = collectionView();
    cards->setBackgroundColor(BookCellProtocol::groupedBackground());
    // The column count is worked out from the container's width whenever the layout is computed,
    // which is why viewDidResize invalidates the layout.
    cards->setCollectionLayout([](int, const platform::LayoutEnvironment& environment) {
        platform::CollectionLayoutSection section;
        section.columns = columnCount(environment.containerWidth, environment.horizontalSizeClass);
        section.itemHeight = LoanCollectionViewCell::height;
        section.estimatedHeight = true;
        section.interItemSpacing = cardSpacing;
        section.interGroupSpacing = cardSpacing;
        section.contentInsets = QMargins(cardSpacing, cardSpacing, cardSpacing, cardSpacing);
        return section;
    });
    m_dataSource = std::make_unique<DataSource>(
        cards, [this](const platform::IndexPath&, const Contact&) { return &m_cell; });
    connect(cards, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didSelectItem(path); });
    cards->setContextMenuProvider([this](const platform::IndexPath& path) { return contextMenu(path); });
    finishLoading(Localized::string(QStringLiteral("LoanedOut")));
    // Attaching comes last because the presenter may answer with reload, which needs the data
    // source. The lock succeeds only while a shared_ptr owns the screen; otherwise nothing is
    // attached.
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<LendListViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
}

void LendListViewController::viewWillAppear(bool) {
    configureSearchBarAndAddButton();
    sizeNavigationBarToFitLater(*this);
}

void LendListViewController::viewDidAppear(bool) {
    if (presenter)
        presenter->viewDidAppear();
}

void LendListViewController::viewDidResize(const QSize& oldSize, const QSize& newSize) {
    SearchableCardListViewController::viewDidResize(oldSize, newSize);
    collectionView()->invalidateLayout();
}

// Bar -------------------------------------------------------------------------------------------------------

void LendListViewController::searchTextDidChange(const QString& text) {
    if (presenter)
        presenter->search(text);
}

void LendListViewController::searchDidCancel() {
    if (presenter)
        presenter->cancelSearch();
}

void LendListViewController::addDidTap() {
    if (presenter)
        presenter->addContact();
}

// Content ---------------------------------------------------------------------------------------------------

void LendListViewController::reload(const QList<Contact>& contacts, bool animated) {
    // This runs before the early return: a first answer without contacts equals the still empty
    // m_lastLoadedItems, and the placeholder has to show all the same.
    fadePlaceholder(contacts.isEmpty());
    if (contacts == m_lastLoadedItems)
        return;
    DataSource::Snapshot snapshot;
    snapshot.appendSections({LoanSection::main});
    snapshot.appendItems(std::vector<Contact>(contacts.begin(), contacts.end()), LoanSection::main);
    // With animation asked for, 4999 contacts still animate and 5000 do not.
    m_dataSource->apply(std::move(snapshot), animated && contacts.size() < animationLimit);
    m_lastLoadedItems = contacts;
}

void LendListViewController::setPlaceholder(const std::optional<QImage>& image, const QString& message) {
    setPlaceholderContent(image, message);
}

QWidget* LendListViewController::placeholderContainerView() const {
    return placeholderContainer();
}

void LendListViewController::didSelectItem(const platform::IndexPath& path) {
    if (!m_dataSource)
        return;
    const Contact* contact = m_dataSource->itemIdentifier(path);
    if (contact && presenter)
        presenter->didSelect(*contact);
}

std::shared_ptr<platform::Menu> LendListViewController::contextMenu(const platform::IndexPath& path) {
    if (!m_dataSource)
        return nullptr;
    const Contact* found = m_dataSource->itemIdentifier(path);
    if (!found)
        return nullptr;
    // The action keeps its own copy of the contact, so it does not depend on the data source's
    // pointer when the user picks Delete later.
    return deleteMenu([this, contact = *found] {
        if (presenter)
            presenter->remove(contact);
    });
}

void LendListViewController::tearDown() {
    // The presenter is told first, while the pointer is still set; the reset then gives up the
    // screen's share of it.
    if (presenter)
        presenter->detachView();
    presenter.reset();
    releaseSearchBar();
}

} // namespace shelvara

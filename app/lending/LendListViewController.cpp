#include "app/lending/LendListViewController.h"

#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/DeleteMenu.h"
#include "app/shell/controls/PlaceholderContainer.h"
#include "app/shell/controls/PlaceholderView.h"
#include "app/shell/controls/TitleSearchField.h"
#include "app/shell/flow/AppStoryboard.h"
#include "app/shell/flow/KeyAction.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"

#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(LendListViewController, AppStoryboard::lend)

using platform::Localized;

namespace {

constexpr int cardSpacing = 16;

} // namespace

LendListViewController::LendListViewController() = default;

LendListViewController::~LendListViewController() {
    m_dataSource.reset();
}

int LendListViewController::columnCount(double width, platform::SizeClass sizeClass) {
    if (width <= searchBarMinimumWidth)
        return 1;
    if (sizeClass != platform::SizeClass::regular)
        return 1;
    return width >= 1024 ? 3 : 2;
}

QWidget* LendListViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_collectionView = new platform::CollectionView(view);
    m_collectionView->setObjectName(QStringLiteral("collectionView"));
    layout->addWidget(m_collectionView);
    m_placeholderContainer = new PlaceholderContainer(view);
    return view;
}

void LendListViewController::viewDidLoad() {
    m_collectionView->setBackgroundColor(BookCellProtocol::groupedBackground());
    m_collectionView->setCollectionLayout([](int, const platform::LayoutEnvironment& environment) {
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
        m_collectionView, [this](const platform::IndexPath&, const Contact&) { return &m_cell; });
    connect(m_collectionView, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didSelectItem(path); });
    m_collectionView->setContextMenuProvider(
        [this](const platform::IndexPath& path) { return contextMenu(path); });
    m_placeholderContainer->centerIn(view()->rect());
    configureSearchBarAndAddButton();
    setLeftTitle(navigationItem(), Localized::string(QStringLiteral("LoanedOut")));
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

void LendListViewController::viewDidResize(const QSize&, const QSize&) {
    configureSearchBarAndAddButton();
    m_placeholderContainer->centerIn(view()->rect());
    m_collectionView->invalidateLayout();
}

double LendListViewController::referenceWidth() {
    if (auto navigation = navigationController())
        return navigation->navigationBar()->width();
    return view()->width();
}

// Bar -------------------------------------------------------------------------------------------------------

platform::SearchBar* LendListViewController::searchBar() const {
    return TitleSearchField::field(navigationItem());
}

void LendListViewController::configureSearchBarAndAddButton() {
    const bool hadSearchBar = searchBar();
    TitleSearchField::Handlers handlers;
    handlers.search = [this](const QString& text) {
        if (presenter)
            presenter->search(text);
    };
    handlers.cancel = [this] {
        if (presenter)
            presenter->cancelSearch();
    };
    TitleSearchField::update(navigationItem(), referenceWidth(), this, handlers,
                             BookCellProtocol::groupedBackground());
    if (!hadSearchBar && searchBar())
        if (auto navigation = navigationController())
            configureNavigationBar(*navigation, BookCellProtocol::groupedBackground());
    if (addBarButtonItem())
        return;
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto add = platform::BarButtonItem::withImage(Icons::add(), platform::BarButtonItem::Style::done, [weak] {
        if (auto self = std::dynamic_pointer_cast<LendListViewController>(weak.lock()))
            self->addDidTap();
    });
    add->setToolTip(Localized::string(QStringLiteral("AddContact")));
    m_addBarButtonItem = add;
    navigationItem().setRightBarButtonItems({add});
}

void LendListViewController::addDidTap() {
    if (presenter)
        presenter->addContact();
}

void LendListViewController::searchCommand() {
    if (auto* bar = searchBar())
        bar->focus();
}

std::vector<platform::KeyCommand> LendListViewController::keyCommands() const {
    auto* self = const_cast<LendListViewController*>(this);
    return {keyCommand(KeyAction::addNew, [self] { self->addDidTap(); }),
            keyCommand(KeyAction::search, [self] { self->searchCommand(); })};
}

// Content ---------------------------------------------------------------------------------------------------

void LendListViewController::reload(const QList<Contact>& contacts, bool animated) {
    loadViewIfNeeded();
    m_placeholderContainer->fade(m_placeholderContainer->hasContent() && contacts.isEmpty(), placeholderFade);
    if (contacts == m_lastLoadedItems)
        return;
    DataSource::Snapshot snapshot;
    snapshot.appendSections({LoanSection::main});
    snapshot.appendItems(std::vector<Contact>(contacts.begin(), contacts.end()), LoanSection::main);
    m_dataSource->apply(std::move(snapshot), animated && contacts.size() < animationLimit);
    m_lastLoadedItems = contacts;
}

void LendListViewController::setPlaceholder(const std::optional<QImage>& image, const QString& message) {
    loadViewIfNeeded();
    m_placeholderContainer->setContent(image, message);
}

QWidget* LendListViewController::placeholderContainerView() const {
    return m_placeholderContainer;
}

PlaceholderView* LendListViewController::placeholderView() const {
    return m_placeholderContainer ? m_placeholderContainer->placeholderView() : nullptr;
}

double LendListViewController::placeholderAlpha() const {
    return m_placeholderContainer ? m_placeholderContainer->alpha() : 1.0;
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
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    return DeleteMenu::make([weak, contact = *found] {
        auto self = std::dynamic_pointer_cast<LendListViewController>(weak.lock());
        if (self && self->presenter)
            self->presenter->remove(contact);
    });
}

void LendListViewController::tearDown() {
    if (presenter)
        presenter->detachView();
    presenter.reset();
    if (auto* bar = searchBar())
        disconnect(bar, nullptr, this, nullptr);
    navigationItem().setTitleView(nullptr);
}

} // namespace shelvara

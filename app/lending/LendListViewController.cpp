#include "app/lending/LendListViewController.h"

#include "app/lists/BookCellProtocol.h"
#include "app/shell/AppStoryboard.h"
#include "app/shell/KeyAction.h"
#include "app/shell/NavigationHelpers.h"
#include "app/shell/PlaceholderView.h"
#include "app/shell/Storyboarded.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(LendListViewController, AppStoryboard::lend)

using platform::Localized;

namespace {

constexpr int cardSpacing = 16;

QGraphicsOpacityEffect* placeholderOpacity(QWidget* view) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(1.0);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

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
    m_placeholderContainer = new QWidget(view);
    m_placeholderContainer->setObjectName(QStringLiteral("placeholderContainerView"));
    m_placeholderContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* placeholderLayout = new QVBoxLayout(m_placeholderContainer);
    m_placeholderView = new PlaceholderView(m_placeholderContainer);
    placeholderLayout->addWidget(m_placeholderView);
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
    m_placeholderContainer->hide();
    placeholderOpacity(m_placeholderContainer)->setOpacity(0);
    layoutPlaceholder();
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
    layoutPlaceholder();
    m_collectionView->invalidateLayout();
}

double LendListViewController::referenceWidth() {
    if (auto navigation = navigationController())
        return navigation->navigationBar()->width();
    return view()->width();
}

void LendListViewController::layoutPlaceholder() {
    const QRect bounds = view()->rect();
    const QSize size(std::max(0, std::min(bounds.width() - 40, 420)),
                     std::max(0, std::min(bounds.height() - 40, 360)));
    m_placeholderContainer->setGeometry(
        QRect(bounds.center() - QPoint(size.width() / 2, size.height() / 2), size));
    m_placeholderContainer->raise();
}

// Bar -------------------------------------------------------------------------------------------------------

platform::SearchBar* LendListViewController::searchBar() const {
    return qobject_cast<platform::SearchBar*>(navigationItem().titleView());
}

void LendListViewController::configureSearchBarAndAddButton() {
    const bool wide = referenceWidth() > searchBarMinimumWidth;
    if (wide && !searchBar()) {
        auto* bar = new platform::SearchBar;
        bar->setPlaceholder(Localized::string(QStringLiteral("Search")));
        bar->setFieldBackgroundColor(BookCellProtocol::groupedBackground());
        connect(bar, &platform::SearchBar::textDidChange, this, [this](const QString& text) {
            if (!presenter)
                return;
            presenter->search(text);
            if (text.isEmpty())
                presenter->cancelSearch();
        });
        connect(bar, &platform::SearchBar::cancelButtonClicked, this, [this] {
            if (presenter)
                presenter->cancelSearch();
        });
        if (auto navigation = navigationController())
            configureNavigationBar(*navigation, BookCellProtocol::groupedBackground());
        navigationItem().setTitleView(bar);
    } else if (!wide && navigationItem().titleView()) {
        navigationItem().setTitleView(nullptr);
    }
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
    const bool hasPlaceholder =
        m_placeholderView->image().has_value() || m_placeholderView->message().has_value();
    fadePlaceholder(hasPlaceholder && contacts.isEmpty());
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
    m_placeholderView->setImage(image);
    m_placeholderView->setMessage(message);
}

double LendListViewController::placeholderAlpha() const {
    auto* effect = m_placeholderContainer
                       ? qobject_cast<QGraphicsOpacityEffect*>(m_placeholderContainer->graphicsEffect())
                       : nullptr;
    return effect ? effect->opacity() : 1.0;
}

void LendListViewController::fadePlaceholder(bool show) {
    QPointer<QWidget> container = m_placeholderContainer;
    const double target = show ? 1.0 : 0.0;
    if (!m_fade && placeholderAlpha() == target && container->isHidden() == !show)
        return;
    delete m_fade.data(); // a fade in progress gives way to the new one
    if (show)
        container->show();
    auto* animation = new QPropertyAnimation(placeholderOpacity(container), "opacity", this);
    animation->setDuration(int(placeholderFade.count()));
    animation->setEasingCurve(QEasingCurve::InQuad);
    animation->setEndValue(target);
    if (!show)
        connect(animation, &QPropertyAnimation::finished, this, [container] {
            if (container)
                container->hide();
        });
    m_fade = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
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
    auto remove = platform::MenuAction::make(
        Localized::string(QStringLiteral("Delete")), Icons::trash(), [weak, contact = *found] {
            platform::DispatchQueue::main().asyncAfter(menuActionDelay, [weak, contact] {
                auto self = std::dynamic_pointer_cast<LendListViewController>(weak.lock());
                if (self && self->presenter)
                    self->presenter->remove(contact);
            });
        });
    remove.destructive = true;
    remove.identifier = QStringLiteral("Delete");
    return std::make_shared<platform::Menu>(QString(), std::vector<platform::Menu::Element>{remove});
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

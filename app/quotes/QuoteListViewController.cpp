#include "app/quotes/QuoteListViewController.h"

#include "app/quotes/QuoteColumns.h"
#include "app/quotes/TitleHeaderCollectionReusableView.h"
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
#include "platform/ui/LocalDragData.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"

#include <QVBoxLayout>
#include <algorithm>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(QuoteListViewController, AppStoryboard::quotes)

using platform::Localized;

namespace {

constexpr int sectionTop = 8;
constexpr int listTop = 20; // above the first section
constexpr int headerSpacing = 8;

} // namespace

QuoteListViewController::QuoteListViewController() = default;

QuoteListViewController::~QuoteListViewController() {
    m_dataSource.reset();
}

bool QuoteListViewController::showsTwoColumns(double width, platform::SizeClass sizeClass) {
    return sizeClass == platform::SizeClass::regular && width >= twoColumnsMinimumWidth;
}

QuoteListViewController::Arrangement QuoteListViewController::arranged(const QList<QuoteSectionViewModel>& sections,
                                                                        bool twoColumns, int columnWidth) {
    Arrangement arrangement;
    if (!twoColumns) {
        arrangement.sections = sections;
        return arrangement;
    }
    const QuoteCollectionViewCell cell;
    arrangement.sections.reserve(sections.size());
    arrangement.columnCounts.reserve(size_t(sections.size()));
    for (const QuoteSectionViewModel& section : sections) {
        QList<int> heights;
        heights.reserve(section.items.size());
        for (const Quote& quote : section.items)
            heights.append(cell.heightForWidth(columnWidth, quote));
        const QuoteColumns::Split split = QuoteColumns::split(heights);
        QuoteSectionViewModel ordered{section.section, {}};
        ordered.items.reserve(section.items.size());
        for (qsizetype position : split.left)
            ordered.items.append(section.items.at(position));
        for (qsizetype position : split.right)
            ordered.items.append(section.items.at(position));
        arrangement.sections.append(std::move(ordered));
        arrangement.columnCounts.push_back({int(split.left.size()), int(split.right.size())});
    }
    return arrangement;
}

QWidget* QuoteListViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_collectionView = new platform::CollectionView(view);
    m_collectionView->setObjectName(QStringLiteral("collectionView"));
    layout->addWidget(m_collectionView);
    m_placeholderContainer = new PlaceholderContainer(view);
    return view;
}

void QuoteListViewController::viewDidLoad() {
    m_collectionView->setBackgroundColor(BookCellProtocol::groupedBackground());
    m_collectionView->setHorizontalSizeClass(m_sizeClass);
    m_dataSource = std::make_unique<DataSource>(
        m_collectionView, [this](const platform::IndexPath&, const Quote&) { return &m_cell; });
    m_dataSource->setHeaderProvider(
        [](QPainter& painter, const QRect& rect, const QPalette& palette, const QuoteSection& section) {
            TitleHeaderCollectionReusableView::paint(painter, rect, palette, section.title);
        });
    m_collectionView->setCollectionLayout([this](int section, const platform::LayoutEnvironment& environment) {
        return layoutSection(section, environment);
    });
    connect(m_collectionView, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didSelectItem(path); });
    m_collectionView->setContextMenuProvider([this](const platform::IndexPath& path) { return contextMenu(path); });
    m_collectionView->setDragProvider([this](const platform::IndexPath& path) { return dragData(path); });
    m_collectionView->setDropDelegate(this);
    m_collectionView->setDropsOnSections(true);
    m_placeholderContainer->centerIn(view()->rect());
    configureSearchBarAndAddButton();
    setLeftTitle(navigationItem(), Localized::string(QStringLiteral("Quotes")));
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<QuoteListViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
}

void QuoteListViewController::viewWillAppear(bool) {
    if (auto navigation = navigationController())
        configureNavigationBar(*navigation, BookCellProtocol::groupedBackground());
    configureSearchBarAndAddButton();
    sizeNavigationBarToFitLater(*this);
}

void QuoteListViewController::viewDidAppear(bool) {
    if (presenter)
        presenter->viewDidAppear();
}

void QuoteListViewController::viewDidResize(const QSize&, const QSize&) {
    configureSearchBarAndAddButton();
    m_placeholderContainer->centerIn(view()->rect());
    // The columns are balanced for the width they show at (the list lays itself out anew as it resizes).
    arrange();
}

void QuoteListViewController::setHorizontalSizeClass(platform::SizeClass sizeClass) {
    m_sizeClass = sizeClass;
    if (!isViewLoaded())
        return;
    m_collectionView->setHorizontalSizeClass(sizeClass);
    arrange();
}

int QuoteListViewController::columnWidth() {
    // The screen's width, which is already the new one while the list has yet to follow a resize.
    return std::max(1, (view()->width() - 2 * sideInset - spacing) / 2);
}

platform::CollectionLayoutSection QuoteListViewController::layoutSection(int section,
                                                                         const platform::LayoutEnvironment& environment) {
    platform::CollectionLayoutSection layout;
    layout.columns = m_twoColumns ? 2 : 1;
    layout.itemHeight = QuoteCollectionViewCell::estimatedHeight;
    layout.estimatedHeight = true;
    layout.interItemSpacing = spacing;
    layout.interGroupSpacing = spacing;
    layout.contentInsets = QMargins(sideInset, (section == 0 ? listTop : 0) + sectionTop, sideInset, sideInset);
    layout.headerSpacing = headerSpacing;
    const auto& sections = m_dataSource->snapshot().sectionIdentifiers();
    if (section >= 0 && section < int(sections.size()))
        layout.headerHeight = TitleHeaderCollectionReusableView::height(
            sections[size_t(section)].title, int(environment.containerWidth) - 2 * sideInset);
    if (m_twoColumns && section >= 0 && section < int(m_lastLoaded.columnCounts.size()))
        layout.columnItemCounts = m_lastLoaded.columnCounts[size_t(section)];
    return layout;
}

// Bar -------------------------------------------------------------------------------------------------------

double QuoteListViewController::referenceWidth() {
    if (auto navigation = navigationController())
        return navigation->navigationBar()->width();
    return view()->width();
}

platform::SearchBar* QuoteListViewController::searchBar() const {
    return TitleSearchField::field(navigationItem());
}

void QuoteListViewController::configureSearchBarAndAddButton() {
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
    if (addBarButtonItem())
        return;
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto add = platform::BarButtonItem::withImage(Icons::add(), platform::BarButtonItem::Style::done, [weak] {
        if (auto self = std::dynamic_pointer_cast<QuoteListViewController>(weak.lock()))
            self->addDidTap();
    });
    add->setToolTip(Localized::string(QStringLiteral("AddQuote")));
    m_addBarButtonItem = add;
    navigationItem().setRightBarButtonItems({add});
}

void QuoteListViewController::addDidTap() {
    if (presenter)
        presenter->addQuote();
}

void QuoteListViewController::searchCommand() {
    if (auto* bar = searchBar())
        bar->focus();
}

std::vector<platform::KeyCommand> QuoteListViewController::keyCommands() const {
    auto* self = const_cast<QuoteListViewController*>(this);
    return {keyCommand(KeyAction::addNew, [self] { self->addDidTap(); }),
            keyCommand(KeyAction::search, [self] { self->searchCommand(); })};
}

// Content ---------------------------------------------------------------------------------------------------

void QuoteListViewController::reloadQuotes(const QList<QuoteSectionViewModel>& sections) {
    loadViewIfNeeded();
    m_placeholderContainer->fade(m_placeholderContainer->hasContent() && sections.isEmpty(), placeholderFade);
    m_originalItems = sections;
    arrange();
}

void QuoteListViewController::arrange() {
    m_twoColumns = showsTwoColumns(view()->width(), m_sizeClass);
    Arrangement arrangement = arranged(m_originalItems, m_twoColumns, columnWidth());
    if (arrangement == m_lastLoaded)
        return;
    const bool sameItems = arrangement.sections == m_lastLoaded.sections;
    m_lastLoaded = std::move(arrangement);
    if (sameItems) {
        // Only the columns changed: the layout follows.
        m_collectionView->invalidateLayout();
        return;
    }
    DataSource::Snapshot snapshot;
    for (const QuoteSectionViewModel& model : m_lastLoaded.sections) {
        snapshot.appendSections({model.section});
        snapshot.appendItems(std::vector<Quote>(model.items.begin(), model.items.end()), model.section);
    }
    m_dataSource->apply(std::move(snapshot), true);
}

void QuoteListViewController::setPlaceholder(const std::optional<QImage>& image,
                                             const std::optional<QString>& message) {
    loadViewIfNeeded();
    m_placeholderContainer->setContent(image, message);
}

void QuoteListViewController::didSelectItem(const platform::IndexPath& path) {
    if (!m_dataSource)
        return;
    const Quote* quote = m_dataSource->itemIdentifier(path);
    if (quote && presenter)
        presenter->didSelect(*quote);
}

std::shared_ptr<platform::Menu> QuoteListViewController::contextMenu(const platform::IndexPath& path) {
    if (!m_dataSource)
        return nullptr;
    const Quote* found = m_dataSource->itemIdentifier(path);
    if (!found)
        return nullptr;
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    return DeleteMenu::make([weak, quote = *found] {
        auto self = std::dynamic_pointer_cast<QuoteListViewController>(weak.lock());
        if (self && self->presenter)
            self->presenter->deleteQuote(quote);
    });
}

// Drag and drop ---------------------------------------------------------------------------------------------

QMimeData* QuoteListViewController::dragData(const platform::IndexPath& path) const {
    const Quote* quote = m_dataSource ? m_dataSource->itemIdentifier(path) : nullptr;
    if (!quote)
        return nullptr;
    auto* data = new platform::LocalDragData(std::any(*quote));
    data->setText(quote->text());
    return data;
}

bool QuoteListViewController::canHandleDrop(const QMimeData* data) {
    if (!data)
        return false;
    if (platform::LocalDragData::localObject<Quote>(data))
        return true;
    // One text, not files (whose paths a file manager also offers as text).
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return false;
    if (data->urls().size() > 1 || !data->hasText())
        return false;
    const QString text = data->text();
    return text.size() <= QuoteListPresenterProtocol::maximumDroppedTextLength && !text.trimmed().isEmpty();
}

std::optional<Book> QuoteListViewController::targetBook(std::optional<platform::IndexPath> destination) const {
    if (!m_dataSource)
        return std::nullopt;
    const int section = destination ? destination->section : 0;
    for (const Quote& quote : m_dataSource->snapshot().itemsInSection(section))
        if (quote.associatedBook())
            return quote.associatedBook();
    return std::nullopt;
}

platform::DropOperation QuoteListViewController::dropProposal(const QMimeData* data,
                                                              std::optional<platform::IndexPath> destination) {
    if (!canHandleDrop(data) || !targetBook(destination))
        return platform::DropOperation::forbidden;
    return platform::LocalDragData::localObject<Quote>(data) ? platform::DropOperation::move
                                                             : platform::DropOperation::copy;
}

void QuoteListViewController::performDrop(const QMimeData* data, std::optional<platform::IndexPath> destination,
                                          platform::DropOperation operation) {
    const std::optional<Book> target = targetBook(destination);
    if (!target || !presenter || !data)
        return;
    if (operation == platform::DropOperation::move) {
        const Quote* quote = platform::LocalDragData::localObject<Quote>(data);
        if (quote && quote->associatedBook())
            presenter->move(*quote, *quote->associatedBook(), *target);
    } else if (operation == platform::DropOperation::copy && canHandleDrop(data)) {
        presenter->addQuote(data->text(), *target);
    }
}

void QuoteListViewController::tearDown() {
    if (presenter)
        presenter->detachView();
    presenter.reset();
    if (auto* bar = searchBar())
        disconnect(bar, nullptr, this, nullptr);
    navigationItem().setTitleView(nullptr);
}

} // namespace shelvara

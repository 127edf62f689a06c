/*
 * Shows the quotes in one column or in two balanced ones and passes taps, searches, deletions and
 * drops on to the presenter. Sections arrive through reloadQuotes and are kept in the presenter's
 * order; arrange() derives from them the order and column counts for the current width, and
 * layoutSection reads those back when the list lays itself out. A new width or size class runs
 * arrange() again without asking the presenter. The data source exists only once viewDidLoad has
 * run, and the presenter only until tearDown, so handlers check for what they use.
 */
#include "app/quotes/QuoteListViewController.h"

#include "app/quotes/QuoteColumns.h"
#include "app/quotes/TitleHeaderCollectionReusableView.h"
#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/PlaceholderContainer.h"
#include "app/shell/flow/AppStoryboard.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "platform/core/Localized.h"
#include "platform/ui/LocalDragData.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(QuoteListViewController, AppStoryboard::quotes)

using platform::Localized;

namespace {

constexpr int sectionTop = 8;
constexpr int listTop = 20; // above the first section
constexpr int headerSpacing = 8;

} // namespace

QuoteListViewController::QuoteListViewController()
    : SearchableCardListViewController("AddQuote", &BookCellProtocol::groupedBackground) {}

QuoteListViewController::~QuoteListViewController() {
    // Goes before the other members, because its cell provider hands out the address of m_cell.
    m_dataSource.reset();
}

bool QuoteListViewController::showsTwoColumns(double width, platform::SizeClass sizeClass) {
    return sizeClass == platform::SizeClass::regular && width >= twoColumnsMinimumWidth;
}

QuoteListViewController::Arrangement
QuoteListViewController::arranged(const QList<QuoteSectionViewModel>& sections, bool twoColumns,
                                  int columnWidth) {
    Arrangement arrangement;
    // A single column keeps the given order and leaves columnCounts empty, so layoutSection sets
    // no counts.
    if (!twoColumns) {
        arrangement.sections = sections;
        return arrangement;
    }
    // Used only to measure: balancing the columns needs the height of each quote at the column's
    // width.
    const QuoteCollectionViewCell cell;
    arrangement.sections.reserve(sections.size());
    arrangement.columnCounts.reserve(size_t(sections.size()));
    for (const QuoteSectionViewModel& section : sections) {
        QList<int> heights;
        heights.reserve(section.items.size());
        for (const Quote& quote : section.items)
            heights.append(cell.heightForWidth(columnWidth, quote));
        const QuoteColumns::Split split = QuoteColumns::split(heights);
        // The items are stored as the whole left column followed by the whole right one, and the
        // counts say where to break. If A, B, C split into left 0, 2 and right 1, the order
        // becomes A, C, B with the counts 2 and 1. Index paths from the list therefore refer to
        // this order and not to the presenter's.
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

void QuoteListViewController::viewDidLoad() {
    auto* cards = collectionView();
    cards->setBackgroundColor(BookCellProtocol::groupedBackground());
    cards->setHorizontalSizeClass(m_sizeClass);
    // One cell object stands for all quotes, so nothing that belongs to a single quote may be kept
    // in it between uses.
    m_dataSource = std::make_unique<DataSource>(
        cards, [this](const platform::IndexPath&, const Quote&) { return &m_cell; });
    m_dataSource->setHeaderProvider(
        [](QPainter& painter, const QRect& rect, const QPalette& palette, const QuoteSection& section) {
            TitleHeaderCollectionReusableView::paint(painter, rect, palette, section.title);
        });
    cards->setCollectionLayout([this](int section, const platform::LayoutEnvironment& environment) {
        return layoutSection(section, environment);
    });
    connect(cards, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didSelectItem(path); });
    cards->setContextMenuProvider([this](const platform::IndexPath& path) { return contextMenu(path); });
    cards->setDragProvider([this](const platform::IndexPath& path) { return dragData(path); });
    cards->setDropDelegate(this);
    cards->setDropsOnSections(true);
    finishLoading(Localized::string(QStringLiteral("Quotes")));
    // Attaching comes last, because the presenter answers with the placeholder at once and with
    // reloadQuotes after its load, and the latter needs the data source made above.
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

void QuoteListViewController::viewDidResize(const QSize& oldSize, const QSize& newSize) {
    SearchableCardListViewController::viewDidResize(oldSize, newSize);
    // The columns are balanced for the width they show at (the list lays itself out anew as it resizes).
    arrange();
}

void QuoteListViewController::setHorizontalSizeClass(platform::SizeClass sizeClass) {
    m_sizeClass = sizeClass;
    // Before the view is loaded only the value is kept; viewDidLoad passes it to the list.
    if (!isViewLoaded())
        return;
    collectionView()->setHorizontalSizeClass(sizeClass);
    arrange();
}

// Takes both side insets and the gap between the columns off the width and halves the rest. The
// lower bound of 1 keeps a view that has no real width yet from asking for heights at zero or a
// negative width.
int QuoteListViewController::columnWidth() {
    // The screen's width, which is already the new one while the list has yet to follow a resize.
    return std::max(1, (view()->width() - 2 * sideInset - spacing) / 2);
}

platform::CollectionLayoutSection
QuoteListViewController::layoutSection(int section, const platform::LayoutEnvironment& environment) {
    platform::CollectionLayoutSection layout;
    layout.columns = m_twoColumns ? 2 : 1;
    layout.itemHeight = QuoteCollectionViewCell::estimatedHeight;
    layout.estimatedHeight = true;
    layout.interItemSpacing = spacing;
    layout.interGroupSpacing = spacing;
    // The first section starts 20 + 8 = 28 below the top, later ones 8 below the section before
    // them, in addition to that section's bottom inset.
    layout.contentInsets =
        QMargins(sideInset, (section == 0 ? listTop : 0) + sectionTop, sideInset, sideInset);
    layout.headerSpacing = headerSpacing;
    const auto& sections = m_dataSource->snapshot().sectionIdentifiers();
    // The title may need more than one height depending on the width, so the header is measured at
    // the width left between the side insets. An index the snapshot does not have gets no header
    // height.
    if (section >= 0 && section < int(sections.size()))
        layout.headerHeight = TitleHeaderCollectionReusableView::height(
            sections[size_t(section)].title, int(environment.containerWidth) - 2 * sideInset);
    // The counts come from m_lastLoaded and not from the snapshot, so arrange() must store the new
    // arrangement before it makes the list lay itself out.
    if (m_twoColumns && section >= 0 && section < int(m_lastLoaded.columnCounts.size()))
        layout.columnItemCounts = m_lastLoaded.columnCounts[size_t(section)];
    return layout;
}

// Bar -------------------------------------------------------------------------------------------------------

void QuoteListViewController::searchTextDidChange(const QString& text) {
    if (presenter)
        presenter->search(text);
}

void QuoteListViewController::searchDidCancel() {
    if (presenter)
        presenter->cancelSearch();
}

void QuoteListViewController::addDidTap() {
    if (presenter)
        presenter->addQuote();
}

// Content ---------------------------------------------------------------------------------------------------

void QuoteListViewController::reloadQuotes(const QList<QuoteSectionViewModel>& sections) {
    fadePlaceholder(sections.isEmpty());
    // Kept in the presenter's order because each change of width splits the columns afresh;
    // splitting an order that was already rearranged would mix the quotes up further.
    m_originalItems = sections;
    arrange();
}

void QuoteListViewController::arrange() {
    m_twoColumns = showsTwoColumns(view()->width(), m_sizeClass);
    Arrangement arrangement = arranged(m_originalItems, m_twoColumns, columnWidth());
    // Also ends a resize that comes before the first quotes: both arrangements are empty then, and
    // the data source is not touched.
    if (arrangement == m_lastLoaded)
        return;
    // Must be compared before the move below overwrites the old arrangement.
    const bool sameItems = arrangement.sections == m_lastLoaded.sections;
    m_lastLoaded = std::move(arrangement);
    if (sameItems) {
        // Only the columns changed: the layout follows.
        collectionView()->invalidateLayout();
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
    setPlaceholderContent(image, message);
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
    // The menu captures a copy of the quote, since the pointer leads into the data source, whose
    // items a reload may replace while the menu is open. The presenter is checked when the entry
    // is chosen, as the screen may have been torn down by then.
    return deleteMenu([this, quote = *found] {
        if (presenter)
            presenter->deleteQuote(quote);
    });
}

// Drag and drop ---------------------------------------------------------------------------------------------

QMimeData* QuoteListViewController::dragData(const platform::IndexPath& path) const {
    const Quote* quote = m_dataSource ? m_dataSource->itemIdentifier(path) : nullptr;
    if (!quote)
        return nullptr;
    // Carries the quote itself for a drop within this program and its text for a drop anywhere
    // else.
    auto* data = new platform::LocalDragData(std::any(*quote));
    data->setText(quote->text());
    return data;
}

bool QuoteListViewController::canHandleDrop(const QMimeData* data) {
    if (!data)
        return false;
    // Tested first, so a quote of the list is accepted whatever its length; the limit below is for
    // text from outside.
    if (platform::LocalDragData::localObject<Quote>(data))
        return true;
    // One text, not files (whose paths a file manager also offers as text).
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return false;
    // A single web link that also offers text still passes; several links do not.
    if (data->urls().size() > 1 || !data->hasText())
        return false;
    const QString text = data->text();
    // Measures the text before trimming, so 10000 characters followed by a line break are refused
    // here, although the presenter's own check would let them through.
    return text.size() <= QuoteListPresenterProtocol::maximumDroppedTextLength && !text.trimmed().isEmpty();
}

std::optional<Book>
QuoteListViewController::targetBook(std::optional<platform::IndexPath> destination) const {
    if (!m_dataSource)
        return std::nullopt;
    // A drop without a destination goes to the first section.
    const int section = destination ? destination->section : 0;
    // The section identifier holds only the book's identifier and title, so the full book is taken
    // from one of the section's quotes.
    for (const Quote& quote : m_dataSource->snapshot().itemsInSection(section))
        if (quote.associatedBook())
            return quote.associatedBook();
    return std::nullopt;
}

platform::DropOperation
QuoteListViewController::dropProposal(const QMimeData* data, std::optional<platform::IndexPath> destination) {
    if (!canHandleDrop(data) || !targetBook(destination))
        return platform::DropOperation::forbidden;
    // A quote of the list changes its book, while text from outside is copied into a new quote.
    // performDrop acts on this choice.
    return platform::LocalDragData::localObject<Quote>(data) ? platform::DropOperation::move
                                                             : platform::DropOperation::copy;
}

void QuoteListViewController::performDrop(const QMimeData* data,
                                          std::optional<platform::IndexPath> destination,
                                          platform::DropOperation operation) {
    // Looked up again at the drop, because the list may have reloaded since the proposal.
    const std::optional<Book> target = targetBook(destination);
    if (!target || !presenter || !data)
        return;
    if (operation == platform::DropOperation::move) {
        const Quote* quote = platform::LocalDragData::localObject<Quote>(data);
        // The source is the book recorded in the dragged quote. Dropping on the quote's own
        // section is passed on too, and the presenter then puts the quote at the end of its book.
        if (quote && quote->associatedBook())
            presenter->move(*quote, *quote->associatedBook(), *target);
    } else if (operation == platform::DropOperation::copy && canHandleDrop(data)) {
        presenter->addQuote(data->text(), *target);
    }
}

void QuoteListViewController::tearDown() {
    // Detaching comes before the release, as others may still hold the presenter and it must stop
    // calling this screen. With the pointer cleared, later events from the list or the search bar
    // do nothing.
    if (presenter)
        presenter->detachView();
    presenter.reset();
    releaseSearchBar();
}

} // namespace shelvara

/*
 * Shows a list of books for a presenter and turns clicks, menus, search and keys into calls on it.
 * The presenter hands books over through reloadBooks and appendBooks; both feed one data source,
 * whose snapshot counts as the shown list, with m_shownIds as its index. Books being written are
 * held as they show until PendingBookWrites reports their end, and then the last given list is
 * applied again. The collection is set up at the first reload, and tearDown cuts the tie to the
 * presenter. Work put on the main queue holds the screen weakly.
 */
#include "app/shell/books/SearchableBookListCollectionViewController.h"

#include "app/shell/books/MenuSystem.h"
#include "app/shell/controls/PlaceholderView.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/SpinnerView.h"
#include "app/shell/controls/TitleSearchField.h"
#include "app/shell/controls/ViewHelpers.h"
#include "app/shell/flow/AppStoryboard.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/PendingBookWrites.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Colors.h"
#include "kit/model/Hasher.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/LocalDragData.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/StartupTrace.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(SearchableBookListCollectionViewController, AppStoryboard::search)

namespace {

using platform::BarButtonItem;
using platform::Localized;

// Gives the widget's opacity effect, made at full opacity on first use. A widget has one graphics
// effect at a time and owns it, so an effect of another type would be deleted and replaced here.
// Fades and setAlpha work on this same object.
QGraphicsOpacityEffect* opacityEffect(QWidget* view) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(1);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

void setAlpha(QWidget* view, double alpha) {
    opacityEffect(view)->setOpacity(alpha);
}

} // namespace

// Wires timers, cover cache and painters before a view exists, which is why the callbacks here
// test m_collectionView first. weakScreen is of no use yet, since no shared pointer owns the
// screen during construction.
SearchableBookListCollectionViewController::SearchableBookListCollectionViewController() {
    m_loadingTimer.setSingleShot(true);
    connect(&m_loadingTimer, &QTimer::timeout, this, [this] { startLoading(); });
    m_pruneTimer.setSingleShot(true);
    m_pruneTimer.setInterval(150);
    connect(&m_pruneTimer, &QTimer::timeout, this, [this] { pruneCoverLoads(); });
    m_covers = new BookCoverCache(600, this);
    connect(m_covers, &BookCoverCache::coverLoaded, this, [this](const QString&) {
        if (m_collectionView)
            m_collectionView->viewport()->update();
    });
    // The painters share one cache and one selection test. The test reads m_selectedIds while
    // painting, so a changed selection needs a repaint and no new painter.
    for (BookCellProtocol* cell : std::initializer_list<BookCellProtocol*>{
             &m_standardCell, &m_compactCell, &m_littleCardCell, &m_bigCardCell, &m_listCell}) {
        cell->covers = m_covers;
        cell->isSelected = [this](const Book& book) { return m_selectedIds.contains(book.id); };
    }
    applyCellOptions();
    // A book shown here that begins or ends being written is drawn again: with its sign once the sign's
    // delay has passed, without it at its end.
    m_savingSignTimer.setSingleShot(true);
    // Fires a little after the sign's delay, so that the repaint finds showsSign already true.
    m_savingSignTimer.setInterval(PendingBookWrites::signDelayMilliseconds + 10);
    connect(&m_savingSignTimer, &QTimer::timeout, this, [this] {
        if (m_collectionView)
            m_collectionView->viewport()->update();
    });
    // writesEnded goes first because it may reload the list, and the test after it then looks at
    // the identifiers shown by now. The repaint at once removes the signs of writes that ended.
    // The timer starts only when one of the reported books is still being written, to draw its
    // sign later.
    connect(&PendingBookWrites::shared(), &PendingBookWrites::changed, this, [this](const QStringList& ids) {
        writesEnded(ids);
        if (!m_collectionView || std::none_of(ids.begin(), ids.end(),
                                              [this](const QString& id) { return m_shownIds.contains(id); }))
            return;
        m_collectionView->viewport()->update();
        if (std::any_of(ids.begin(), ids.end(),
                        [](const QString& id) { return PendingBookWrites::shared().contains(id); }))
            m_savingSignTimer.start();
    });
}

// True from the beginning of the write, without the sign's delay, so a book can refuse a click, a
// menu or a drag while its cell still looks ordinary.
bool SearchableBookListCollectionViewController::isBeingWritten(const Book& book) {
    return PendingBookWrites::shared().contains(book.id);
}

// The body runs while the members still exist, so the loads are stopped and the data source is
// released before the painters and sets they work with are destroyed.
SearchableBookListCollectionViewController::~SearchableBookListCollectionViewController() {
    m_covers->cancelAllLoads();
    m_dataSource.reset();
}

// Without an owning shared pointer the lock gives null and the result is an empty weak pointer;
// callbacks built on it then do nothing.
std::weak_ptr<SearchableBookListCollectionViewController>
SearchableBookListCollectionViewController::weakScreen() {
    return std::static_pointer_cast<SearchableBookListCollectionViewController>(weak_from_this().lock());
}

// Runs the work in a later turn of the main queue, even for a delay of zero, or drops it when the
// screen is gone by then. The screen is held strongly only while the work runs, so a waiting task
// does not prolong its life.
void SearchableBookListCollectionViewController::runLater(
    std::chrono::milliseconds delay, std::function<void(SearchableBookListCollectionViewController&)> work) {
    auto weak = weakScreen();
    auto task = [weak, work] {
        if (auto self = weak.lock())
            work(*self);
    };
    if (delay.count() > 0)
        platform::DispatchQueue::main().asyncAfter(delay, task);
    else
        platform::DispatchQueue::main().async(task);
}

// View life cycle ----------------------------------------------------------------------------------------

QWidget* SearchableBookListCollectionViewController::loadView() {
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, BookCellProtocol::groupedBackground());
    view->setPalette(palette);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_searchRow = TitleSearchField::makeRow(view);
    layout->addWidget(m_searchRow);
    m_collectionView = new platform::CollectionView(view);
    m_collectionView->setObjectName(QStringLiteral("collectionView"));
    m_collectionView->setBackgroundColor(BookCellProtocol::groupedBackground());
    layout->addWidget(m_collectionView);
    // Below the last book: more are coming while the user holds the end of a list still growing.
    m_moreBooksRow = new QWidget(view);
    m_moreBooksRow->setObjectName(QStringLiteral("moreBooksRow"));
    auto* moreLayout = new QHBoxLayout(m_moreBooksRow);
    moreLayout->setContentsMargins(16, 6, 16, 10);
    moreLayout->setSpacing(8);
    m_moreBooksSpinner = new SpinnerView(m_moreBooksRow);
    m_moreBooksSpinner->setFixedSize(20, 20);
    auto* moreLabel = new QLabel(Localized::string(QStringLiteral("LoadingMoreBooks")), m_moreBooksRow);
    moreLabel->setTextFormat(Qt::PlainText);
    moreLabel->setFont(ScaledFont::preferred(ScaledFont::TextStyle::caption1));
    moreLayout->addStretch();
    moreLayout->addWidget(m_moreBooksSpinner);
    moreLayout->addWidget(moreLabel);
    moreLayout->addStretch();
    // A hidden widget takes no room in the layout, so the collection reaches down to the bottom
    // until updateMoreBooksRow shows this row.
    m_moreBooksRow->hide();
    layout->addWidget(m_moreBooksRow);
    // A benchmark of the program's start waits for the first painted page of books.
    platform::StartupTrace::markAfterPaint(m_collectionView->viewport(), "first-page-painted",
                                           [this] { return !shownBooks().empty(); });

    // This container, the additional panel and the loading box are children of the view but not
    // part of its layout. They float over the list and get their places from layoutOverlays alone,
    // so a new overlay has to be added there too.
    m_placeholderContainer = new QWidget(view);
    m_placeholderContainer->setObjectName(QStringLiteral("placeholderContainerView"));
    auto* placeholderLayout = new QVBoxLayout(m_placeholderContainer);
    m_placeholderView = new PlaceholderView(m_placeholderContainer);
    placeholderLayout->addWidget(m_placeholderView);
    // The container lies over the middle of the list, also while it fades; mouse events go past it
    // to what is beneath.
    m_placeholderContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The first page of an empty list is its placeholder.
    platform::StartupTrace::markAfterPaint(m_placeholderContainer, "first-page-painted", [] { return true; });

    m_additionalContainer = new QWidget(view);
    m_additionalContainer->setObjectName(QStringLiteral("additionalActionContainerView"));
    auto* additionalLayout = new QVBoxLayout(m_additionalContainer);
    additionalLayout->setSpacing(16);
    m_additionalImage = new QLabel(m_additionalContainer);
    m_additionalImage->setAlignment(Qt::AlignCenter);
    m_additionalMessage = new QLabel(m_additionalContainer);
    m_additionalMessage->setTextFormat(Qt::PlainText);
    m_additionalMessage->setAlignment(Qt::AlignCenter);
    m_additionalMessage->setWordWrap(true);
    m_additionalButton = new QPushButton(m_additionalContainer);
    m_additionalButton->setObjectName(QStringLiteral("additionalActionButton"));
    additionalLayout->addWidget(m_additionalImage);
    additionalLayout->addWidget(m_additionalMessage);
    additionalLayout->addWidget(m_additionalButton, 0, Qt::AlignHCenter);
    connect(m_additionalButton, &QPushButton::clicked, this, [this] { additionalActionDidTap(); });

    m_loadingView = new QWidget(view);
    m_loadingView->setObjectName(QStringLiteral("loadingView"));
    m_loadingView->setAttribute(Qt::WA_StyledBackground);
    // A radius of 30 on a side of 60 makes the box a full circle, so the two numbers change
    // together. The layout margins of 10 leave 40 by 40 for the spinner.
    m_loadingView->setStyleSheet(
        QStringLiteral("#loadingView { background: rgba(120, 120, 128, 60); border-radius: 30px; }"));
    m_loadingView->setFixedSize(60, 60);
    auto* loadingLayout = new QHBoxLayout(m_loadingView);
    loadingLayout->setContentsMargins(10, 10, 10, 10);
    m_spinnerView = new SpinnerView(m_loadingView);
    loadingLayout->addWidget(m_spinnerView);
    return view;
}

void SearchableBookListCollectionViewController::viewDidLoad() {
    // The loading box starts hidden and transparent.
    m_loadingView->hide();
    setAlpha(m_loadingView, 0);
    m_placeholderContainer->hide();
    m_additionalContainer->hide();
    layoutOverlays();
    configureSearchBar(m_searchBarPlaceholder);
    // The presenter is attached last, so that whatever it asks of the screen in return finds the
    // overlays hidden and placed and the search bar made. If the cast to the view protocol fails,
    // nothing is attached.
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<SearchableBookListViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
}

void SearchableBookListCollectionViewController::viewWillAppear(bool) {
    // The bar's place depends on the width of the navigation bar when there is one. At load time
    // the screen may not have had a navigation controller and then measured its own view, so the
    // choice is made again here.
    configureSearchBar(m_searchBarPlaceholder);
    runLater({}, [](SearchableBookListCollectionViewController& self) {
        if (auto navigation = self.navigationController())
            navigation->navigationBar()->sizeToFit();
    });
}

void SearchableBookListCollectionViewController::viewDidAppear(bool) {
    if (presenter)
        presenter->viewDidAppear();
}

void SearchableBookListCollectionViewController::viewDidResize(const QSize&, const QSize&) {
    configureSearchBar(m_searchBarPlaceholder);
    layoutOverlays();
    // The collection has no layout of this screen to invalidate before setUpCollectionView has
    // run.
    if (m_isCollectionViewSetted)
        m_collectionView->invalidateLayout();
}

void SearchableBookListCollectionViewController::layoutOverlays() {
    if (!isViewLoaded())
        return;
    const QRect bounds = view()->rect();
    // Leaves at least 20 on each side and stops growing at the limit: a view of 1000 by 700 gives
    // 420 by 360, one of 300 by 200 gives 260 by 160.
    const QSize placeholder(std::min(bounds.width() - 40, 420), std::min(bounds.height() - 40, 360));
    // A view narrower than 40 would give a negative size; expandedTo turns that into 0.
    m_placeholderContainer->setGeometry(
        QRect(QPoint(0, 0), placeholder.expandedTo(QSize(0, 0)))
            .translated(bounds.center() - QPoint(placeholder.width() / 2, placeholder.height() / 2)));
    const QSize panel(std::min(bounds.width() - 40, 440), std::min(bounds.height() - 40, 380));
    m_additionalContainer->setGeometry(
        QRect(QPoint(0, 0), panel.expandedTo(QSize(0, 0)))
            .translated(bounds.center() - QPoint(panel.width() / 2, panel.height() / 2)));
    m_loadingView->move(bounds.center() - QPoint(m_loadingView->width() / 2, m_loadingView->height() / 2));
    // The order of these calls is the stacking order: the additional panel lies over the
    // placeholder, and the loading box over both.
    m_placeholderContainer->raise();
    m_additionalContainer->raise();
    m_loadingView->raise();
}

// Collection
// -------------------------------------------------------------------------------------------------

void SearchableBookListCollectionViewController::setUpCollectionView() {
    // reloadBooks checks m_isCollectionViewSetted before calling this, because a second run would
    // connect each signal twice. The view has to be loaded first, since loadView creates
    // m_collectionView.
    loadViewIfNeeded();
    m_isCollectionViewSetted = true;
    m_collectionView->setDragProvider([this](const platform::IndexPath& path) { return dragData(path); });
    m_collectionView->setContextMenuProvider(
        [this](const platform::IndexPath& path) { return contextMenu(path); });
    connect(m_collectionView, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didSelectItem(path); });
    connect(m_collectionView, &platform::CollectionView::willDisplayItem, this,
            [this](const platform::IndexPath& path) { willDisplayItem(path); });
    connect(m_collectionView, &platform::CollectionView::prefetchItems, this,
            [this](const std::vector<platform::IndexPath>& paths) { prefetchItems(paths); });
    connect(m_collectionView, &platform::CollectionView::followingEndChanged, this,
            [this] { updateMoreBooksRow(); });
    // A running timer is left alone and not restarted. During a long scroll the pruning therefore
    // still happens about every 150 ms, where a restart at each step would put it off until the
    // scrolling stopped.
    connect(m_collectionView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_pruneTimer.isActive())
            m_pruneTimer.start();
    });
    makeLayout();
    // Both panels start hidden; the first reload shows the empty state when the list is empty, so that a
    // list that opens with books never flashes the empty state first.
    m_additionalContainer->hide();
    setAlpha(m_additionalContainer, 0);
    m_placeholderContainer->hide();
    setAlpha(m_placeholderContainer, 0);
    QFont messageFont = ScaledFont::system(22, QFont::DemiBold);
    m_additionalMessage->setFont(messageFont);
    m_additionalButton->setFont(ScaledFont::preferred(ScaledFont::TextStyle::callout));
    std::weak_ptr<SearchableBookListCollectionViewController> weak = weakScreen();
    // One SavingBookCell serves all the books. Its inner painter is set at each request, so a
    // change of m_bookType is taken up the next time a renderer is asked for. The returned pointer
    // leads to a member of the screen, so it must not be kept beyond the screen's life.
    m_dataSource = std::make_unique<DataSource>(
        m_collectionView, [weak](const platform::IndexPath&, const Book&) -> platform::CellRenderer<Book>* {
            auto self = weak.lock();
            if (!self)
                return nullptr;
            self->m_savingCell.inner = &self->cellRenderer();
            return &self->m_savingCell;
        });
}

// This switch, coverSize and makeLayout each choose by m_bookType and have to agree: a new kind of
// cell needs a case in all three, or it falls through to the list form.
BookCellProtocol& SearchableBookListCollectionViewController::cellRenderer() {
    switch (m_bookType) {
    case BookCell::standard:
        return m_standardCell;
    case BookCell::compact:
        return m_compactCell;
    case BookCell::littleCard:
        return m_littleCardCell;
    case BookCell::bigCard:
        return m_bigCardCell;
    case BookCell::list:
        break;
    }
    return m_listCell;
}

// The list form answers with an empty size, which prefetchItems takes as a sign to load nothing
// ahead.
QSize SearchableBookListCollectionViewController::coverSize() const {
    switch (m_bookType) {
    case BookCell::standard:
        return m_standardCell.coverSize();
    case BookCell::compact:
        return m_compactCell.coverSize();
    case BookCell::littleCard:
        return m_littleCardCell.coverSize;
    case BookCell::bigCard:
        return m_bigCardCell.coverSize;
    case BookCell::list:
        break;
    }
    return {};
}

// The closure keeps a copy of the type but a pointer to m_layoutManager. Changing m_bookType alone
// therefore leaves the old sections in place until this runs again, as updateLayout makes it do.
void SearchableBookListCollectionViewController::makeLayout() {
    const BookCell type = m_bookType;
    const CollectionViewLayoutManager* manager = &m_layoutManager;
    m_collectionView->setCollectionLayout(
        [type, manager](int, const platform::LayoutEnvironment& environment) {
            switch (type) {
            case BookCell::standard:
                return manager->cardSection(environment, BookCollectionViewCell::standardHeight);
            case BookCell::compact:
                return manager->cardSection(environment, BookCollectionViewCell::compactHeight);
            case BookCell::littleCard:
                return manager->coverGridSection(environment, 120, 180);
            case BookCell::bigCard:
                return manager->coverGridSection(environment, 160, 240);
            case BookCell::list:
                break;
            }
            return manager->listSection(environment);
        });
    m_collectionView->invalidateLayout();
}

// Each painter has its own copy of the options, so a changed member counts only after this call.
// All five get them, also those not in use, so that a later change of layout finds them up to
// date. Nothing is repainted here; reloadBooks and updateSelectionMode see to that.
void SearchableBookListCollectionViewController::applyCellOptions() {
    for (BookCellProtocol* cell : std::initializer_list<BookCellProtocol*>{
             &m_standardCell, &m_compactCell, &m_littleCardCell, &m_bigCardCell, &m_listCell}) {
        cell->showCategory = m_showCategory;
        cell->showSeries = m_showSeries;
        cell->showTagList = m_showTagList;
        cell->showLoanDate = m_showLoan;
        cell->isSelectionEnabled = m_isSelectionEnabled;
    }
}

// Gives the books of the current snapshot, or a shared empty list while there is no data source.
// Take a copy before applying another snapshot if the books are needed afterwards, as updateLayout
// does.
const std::vector<Book>& SearchableBookListCollectionViewController::shownBooks() const {
    static const std::vector<Book> none;
    return m_dataSource ? m_dataSource->snapshot().itemIdentifiers(BookSection::books) : none;
}

// Reads the identifiers back from the snapshot, so it has to run after the new one is applied. It
// walks the whole list and is meant for full reloads; appendBooks adds its few identifiers itself.
void SearchableBookListCollectionViewController::rebuildShownIds() {
    m_shownIds.clear();
    const auto& books = shownBooks();
    m_shownIds.reserve(qsizetype(books.size()));
    for (const Book& book : books)
        m_shownIds.insert(book.id);
}

// Replaces the whole list, except that books being written stay as they show. The options are
// stored as members because writesEnded later repeats the reload with them, without a call from
// the presenter.
void SearchableBookListCollectionViewController::reloadBooks(const QList<Book>& given, bool animated,
                                                             bool showPlaceholderIfEmpty, bool showCategory,
                                                             bool showSeries, bool showTagList,
                                                             bool showLoan) {
    if (!m_isCollectionViewSetted)
        setUpCollectionView();
    m_showPlaceholderIfEmpty = showPlaceholderIfEmpty;
    m_showCategory = showCategory;
    m_showSeries = showSeries;
    m_showTagList = showTagList;
    m_showLoan = showLoan;
    applyCellOptions();
    // Stands before the comparison because the same books may have to be drawn with other options,
    // and the early return below applies nothing.
    m_collectionView->viewport()->update();
    const QList<Book> books = withWrittenBooksInPlace(given);
    if (m_dataSource && m_dataSource->snapshot().containsSection(BookSection::books)) {
        const auto& shown = shownBooks();
        // The sizes are compared first because this form of std::equal reads as many elements from
        // the second list as the first one has, and would run past the end of a shorter one. Whole
        // books are compared with their own ==, not just identifiers, so a changed field counts as
        // a difference.
        const bool same =
            qsizetype(shown.size()) == books.size() && std::equal(shown.begin(), shown.end(), books.begin());
        if (same) {
            // Nothing to apply, but the empty state may have to go or come back: an empty library stays
            // empty while a search finds nothing, and the no-result panel takes the empty state's place.
            updatePlaceholder(books, showPlaceholderIfEmpty);
            return;
        }
    }
    // The limit itself is excluded: a list of exactly animationLimit books is applied without
    // animation.
    const bool animate = animated && books.size() < animationLimit;
    DataSource::Snapshot snapshot;
    snapshot.appendSections({BookSection::books});
    snapshot.appendItems(std::vector<Book>(books.begin(), books.end()), BookSection::books);
    std::weak_ptr<SearchableBookListCollectionViewController> weak = weakScreen();
    // The empty state is settled only once the apply reports its end. The closure has its own copy
    // of the list and holds the screen weakly, as both may be needed after this method has
    // returned.
    m_dataSource->apply(std::move(snapshot), animate, [weak, books, showPlaceholderIfEmpty] {
        if (auto self = weak.lock())
            self->updatePlaceholder(books, showPlaceholderIfEmpty);
    });
    // Both calls look at the snapshot just applied, so they cannot move above the apply.
    rebuildShownIds();
    updateMoreBooksRow();
}

// Gives the list to show: the given one with each book being written put back at its shown place
// and with its shown content. With A B C D shown, B being written and A C D E given, B is taken
// out of the given books if present and inserted at index 1, which gives A B C D E.
QList<Book> SearchableBookListCollectionViewController::withWrittenBooksInPlace(const QList<Book>& books) {
    // What was held for an earlier list is dropped before any early return, so m_given and
    // m_heldIds speak only of the latest list.
    m_given.reset();
    m_heldIds.clear();
    const PendingBookWrites& writes = PendingBookWrites::shared();
    if (writes.isEmpty() || !m_dataSource)
        return books;
    // The books being written, where and as they show now. The store may not have answered their write
    // yet: a card that left the list, moved or changed meanwhile would let the next click reach the book
    // that took its place.
    const auto& shown = shownBooks();
    // The pointers lead into the shown snapshot. They hold because the books are copied into the
    // new list before anything is applied.
    std::vector<std::pair<qsizetype, const Book*>> written;
    for (size_t index = 0; index < shown.size(); ++index)
        if (writes.contains(shown[index].id))
            written.emplace_back(qsizetype(index), &shown[index]);
    if (written.empty())
        return books;
    QSet<QString> ids;
    for (const auto& [index, book] : written)
        ids.insert(book->id);
    // The given versions are left out first; otherwise a held book would stand in the list twice,
    // once as given and once as shown.
    QList<Book> kept;
    kept.reserve(books.size() + qsizetype(written.size()));
    for (const Book& book : books)
        if (!ids.contains(book.id))
            kept.append(book);
    // The indexes rise, so each book is inserted when those before it are already in place. The
    // minimum guards against a shorter list: with A B C D shown, D being written and only A given,
    // index 3 becomes 1 and the result is A D.
    for (const auto& [index, book] : written)
        kept.insert(std::min(index, kept.size()), *book);
    // Only when holding changed something is there a list to come back to. Otherwise m_given stays
    // empty and writesEnded has nothing to do.
    if (kept != books) {
        m_given = books;
        m_heldIds = std::move(ids);
    }
    return kept;
}

// Called for every change of the pending writes, beginnings included. It goes on only when a list
// is held back and at least one of the held books is no longer being written.
void SearchableBookListCollectionViewController::writesEnded(const QStringList& ids) {
    if (!m_given || !m_dataSource || std::none_of(ids.begin(), ids.end(), [this](const QString& id) {
            return m_heldIds.contains(id) && !PendingBookWrites::shared().contains(id);
        }))
        return;
    // The list as the presenter last gave it (the store's answer, told to the presenter, may follow); a book
    // whose write still waits stays in place.
    const QList<Book> given = *m_given;
    // The list is passed as a local copy because reloadBooks resets m_given on its way, which
    // would destroy the very list it is reading. If other books are still being written, the same
    // step holds them again and sets m_given anew.
    reloadBooks(given, true, m_showPlaceholderIfEmpty, m_showCategory, m_showSeries, m_showTagList,
                m_showLoan);
}

// Adds a page at the end. Before the first reloadBooks there is no data source, and the page is
// dropped.
void SearchableBookListCollectionViewController::appendBooks(const QList<Book>& books) {
    if (!m_dataSource)
        return;
    // While a list is held back, the page has to join it too, or its books would vanish when
    // writesEnded applies that list. The check uses the identifiers of m_given and not the shown
    // ones, because a held book can be on screen and yet be absent from the given list.
    if (m_given) {
        QSet<QString> given;
        for (const Book& book : std::as_const(*m_given))
            given.insert(book.id);
        for (const Book& book : books)
            if (!given.contains(book.id)) {
                given.insert(book.id);
                m_given->append(book);
            }
    }
    // Each identifier is recorded as soon as its book is taken, so a repeat within the page is
    // caught as well: with 1 2 3 shown, a page of 3 4 4 adds a single 4.
    std::vector<Book> fresh;
    fresh.reserve(size_t(books.size()));
    for (const Book& book : books) {
        // A book already shown (its identifier) stays where it is.
        if (m_shownIds.contains(book.id))
            continue;
        m_shownIds.insert(book.id);
        fresh.push_back(book);
    }
    if (fresh.empty())
        return;
    // appendItems needs the books section to exist. When no snapshot with it has been applied yet,
    // the page becomes the first one.
    if (!m_dataSource->snapshot().containsSection(BookSection::books)) {
        DataSource::Snapshot snapshot;
        snapshot.appendSections({BookSection::books});
        snapshot.appendItems(fresh, BookSection::books);
        m_dataSource->apply(std::move(snapshot), true);
    } else {
        // In place: the thousandth page of a list costs what the first did.
        m_dataSource->appendItems(fresh, BookSection::books);
    }
    updateMoreBooksRow();
}

// Hashes the identifier alone, although == may compare more. That is allowed: books with one
// identifier and different contents share a hash, and == tells them apart. Adding a field that ==
// ignores would break lookups, since equal books must have equal hashes.
std::size_t SearchableBookListCollectionViewController::BookHash::operator()(const Book& book) const {
    return Hasher().add(book.id).result();
}

void SearchableBookListCollectionViewController::setMoreBooksComing(bool coming) {
    m_moreBooksComing = coming;
    updateMoreBooksRow();
}

void SearchableBookListCollectionViewController::stopFollowingEnd() {
    if (m_collectionView)
        m_collectionView->stopFollowingEnd();
}

void SearchableBookListCollectionViewController::updateMoreBooksRow() {
    if (!m_moreBooksRow)
        return;
    // All three are needed: more books are expected, the collection is following its end, and at
    // least one book is shown. The method is therefore called whenever one of them may have
    // changed.
    const bool show = m_moreBooksComing && m_collectionView->isFollowingEnd() && !shownBooks().empty();
    // isVisibleTo tells whether the row would show if the view did. isVisible would be false for
    // the whole time the screen is off display, and the comparison would go wrong there.
    if (show == m_moreBooksRow->isVisibleTo(view()))
        return;
    m_moreBooksRow->setVisible(show);
    if (show)
        m_moreBooksSpinner->animate();
}

// Changes the form of the cells by emptying the section, setting the new layout and filling the
// section again, so that the layout is exchanged while it has no items. The same books come back
// in the same order, so m_shownIds stays right.
void SearchableBookListCollectionViewController::updateLayout() {
    if (!m_dataSource || !m_dataSource->snapshot().containsSection(BookSection::books))
        return;
    // A copy, not a reference: the empty snapshot applied next replaces the one that shownBooks
    // points into.
    const std::vector<Book> items = shownBooks();
    DataSource::Snapshot empty;
    empty.appendSections({BookSection::books});
    m_dataSource->apply(empty, true);
    makeLayout();
    DataSource::Snapshot full;
    full.appendSections({BookSection::books});
    full.appendItems(items, BookSection::books);
    m_dataSource->apply(std::move(full), true);
    m_collectionView->viewport()->update();
}

void SearchableBookListCollectionViewController::willDisplayItem(const platform::IndexPath& path) {
    if (!m_dataSource)
        return;
    // Asks for the next page when the last item comes up: with 50 items that is item 49. Each time
    // the last item is displayed again the presenter is asked again, as no page or request is
    // counted here.
    if (path.item + 1 == m_dataSource->snapshot().numberOfItems() && presenter)
        presenter->fetchNextPage();
}

void SearchableBookListCollectionViewController::prefetchItems(
    const std::vector<platform::IndexPath>& paths) {
    if (!m_dataSource)
        return;
    const QSize size = coverSize();
    if (size.isEmpty())
        return;
    for (const auto& path : paths)
        if (const Book* book = m_dataSource->itemIdentifier(path))
            m_covers->prefetch(*book, size);
}

void SearchableBookListCollectionViewController::pruneCoverLoads() {
    if (!m_dataSource || !m_collectionView)
        return;
    // Covers of what is on screen and a screenful around it stay wanted.
    const auto visible = m_collectionView->indexPathsForVisibleItems();
    // With nothing visible there is no front or back to measure from, and no cover is wanted.
    if (visible.empty()) {
        m_covers->cancelAllLoads();
        return;
    }
    const int first = m_collectionView->flatRow(visible.front());
    const int last = m_collectionView->flatRow(visible.back());
    // The margin equals the number of rows on screen. With rows 20 to 31 visible it is 12, so rows
    // 8 to 43 stay wanted, cut to the bounds of the list. This takes the visible paths to be in
    // row order; the lower limit of 1 keeps a neighbour on each side.
    const int margin = std::max(1, last - first + 1);
    const auto& books = shownBooks();
    QSet<QString> wanted;
    for (int row = std::max(0, first - margin); row <= std::min(int(books.size()) - 1, last + margin); ++row)
        wanted.insert(books[size_t(row)].id);
    m_covers->cancelLoadsExcept(wanted);
}

// Selection
// ----------------------------------------------------------------------------------------------------

void SearchableBookListCollectionViewController::setSelectedBooks(const QList<Book>& books) {
    // The list keeps the books in the order they were chosen, and the set of identifiers answers
    // the painters' test without a search. They have to change together, so a selection should be
    // set through this method.
    m_selectedBooks = books;
    m_selectedIds.clear();
    for (const Book& book : books)
        m_selectedIds.insert(book.id);
    // The weak reference is empty outside selection mode or when the bar has let the item go, and
    // then there is nothing to enable.
    if (auto item = m_editAction.lock())
        item->setEnabled(!m_selectedBooks.isEmpty());
    if (m_collectionView)
        m_collectionView->viewport()->update();
}

void SearchableBookListCollectionViewController::didSelectItem(const platform::IndexPath& path) {
    if (!m_dataSource)
        return;
    const Book* book = m_dataSource->itemIdentifier(path);
    // A book being written is neither opened nor chosen until the store has answered (its cell says so).
    if (!book || isBeingWritten(*book))
        return;
    // Outside selection mode a click opens the book through the presenter; in it, the click adds
    // the book or takes it out.
    if (!m_isSelectionEnabled) {
        if (presenter)
            presenter->didSelect(*book);
        return;
    }
    // Changes a copy and hands it to setSelectedBooks, so that the identifiers, the action button
    // and the painting follow. A book is taken out by its identifier, since its other fields may
    // have changed after it was chosen.
    QList<Book> selected = m_selectedBooks;
    const bool wasSelected = m_selectedIds.contains(book->id);
    if (wasSelected)
        selected.removeIf([&](const Book& chosen) { return chosen.id == book->id; });
    else
        selected.append(*book);
    setSelectedBooks(selected);
}

// Brings the navigation bar and the painters in line with m_isSelectionEnabled, which the caller
// sets beforehand. Entering saves the bar's items and puts action and done on the right; leaving
// clears the selection and restores what was saved. Calling it again without a change of mode does
// no harm to the saved items.
void SearchableBookListCollectionViewController::updateSelectionMode() {
    loadViewIfNeeded();
    auto& item = navigationItem();
    if (!m_isSelectionEnabled) {
        setSelectedBooks({});
        // The saved lists are empty unless the selection items were put in. Without this test, a
        // call made outside selection mode would clear the bar.
        if (m_selectionBarShown) {
            item.setLeftBarButtonItems(m_leftBatButtonItems);
            item.setRightBarButtonItems(m_rightBatButtonItems);
        }
        m_leftBatButtonItems.clear();
        m_rightBatButtonItems.clear();
        m_selectionBarShown = false;
        m_editAction.reset();
        m_done.reset();
    } else if (!m_selectionBarShown) {
        // Reached only while the ordinary items are on the bar. Saving again during selection
        // would store the selection's own buttons as the ones to restore.
        m_leftBatButtonItems = item.leftBarButtonItems();
        m_rightBatButtonItems = item.rightBarButtonItems();
        m_selectionBarShown = true;
        BarItem editAction;
        // The form is chosen on entering selection, so a switch of MenuSystem shows the next time
        // the mode is entered.
        if (MenuSystem::barItemMenusAvailable()) {
            editAction = BarButtonItem::withMenu(Icons::action(), QString(),
                                                 presenter ? presenter->editActionsMenu() : nullptr);
        } else {
            auto weak = weakScreen();
            editAction = BarButtonItem::withImage(Icons::action(), BarButtonItem::Style::done, [weak] {
                if (auto self = weak.lock())
                    self->actionDidTapAction();
            });
        }
        // The bar may be built when books are already selected, so the button's first state is
        // taken from the list.
        editAction->setEnabled(!m_selectedBooks.isEmpty());
        m_editAction = editAction;
        auto weak = weakScreen();
        auto done = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::done, [weak] {
            if (auto self = weak.lock())
                self->editDidTap();
        });
        m_done = done;
        item.setRightBarButtonItems({editAction, done});
    }
    applyCellOptions();
    if (m_collectionView)
        m_collectionView->viewport()->update();
}

// The edit item, the done item and the select key all come here, so each of them both enters and
// leaves the mode.
void SearchableBookListCollectionViewController::editDidTap() {
    m_isSelectionEnabled = !m_isSelectionEnabled;
    updateSelectionMode();
}

void SearchableBookListCollectionViewController::actionDidTapAction() {
    if (m_isSelectionEnabled && !m_selectedBooks.isEmpty() && presenter)
        presenter->actionDidTap();
}

// Context menu and drag
// ------------------------------------------------------------------------------------------

std::shared_ptr<platform::Menu>
SearchableBookListCollectionViewController::contextMenu(const platform::IndexPath& path) {
    // In selection mode there is no menu for a single book, and a null answer is also given for a
    // book being written.
    if (m_isSelectionEnabled || !m_dataSource)
        return nullptr;
    const Book* book = m_dataSource->itemIdentifier(path);
    return book && !isBeingWritten(*book) ? bookMenu(*book) : nullptr;
}

// Builds the menu in up to three groups: moving or removing by the book's state, read status, and
// tags. The entries carry a copy of the book, so they act on it as it was when the menu was built.
// The helpers that capture by reference are used only inside this method; what the entries keep is
// captured by value.
std::shared_ptr<platform::Menu> SearchableBookListCollectionViewController::bookMenu(const Book& book) {
    auto menu = std::make_shared<platform::Menu>(Localized::string(QStringLiteral("ManageBook")));
    auto weak = weakScreen();
    // One key serves as the title's string-table key and as the entry's identifier. The call
    // itself is passed in, so each entry differs only in key, icon and presenter method.
    auto action = [weak, book](const QString& key, const QIcon& icon, bool destructive,
                               std::function<void(SearchableBookListPresenterProtocol&, const Book&)> call) {
        // Once the menu has closed; the presenter shows at once that the book is being written.
        auto entry = platform::MenuAction::make(Localized::string(key), icon, [weak, book, call] {
            platform::DispatchQueue::main().async([weak, book, call] {
                if (auto self = weak.lock(); self && self->presenter)
                    call(*self->presenter, book);
            });
        });
        entry.identifier = key;
        entry.destructive = destructive;
        return entry;
    };
    auto toLibrary = action(QStringLiteral("AddToLibrary"), Icons::librarySelected(), false,
                            [](auto& presenter, const Book& book) { presenter.moveToLibrary(book); });
    auto toWishlist = action(QStringLiteral("AddToWishlist"), Icons::wishlistSelected(), false,
                             [](auto& presenter, const Book& book) { presenter.moveToWishlist(book); });
    auto removal = [&](const QString& key) {
        return action(key, Icons::trash(), true,
                      [](auto& presenter, const Book& book) { presenter.remove(book); });
    };
    switch (book.state) {
    case BookState::none:
        menu->append(platform::Menu::group({toLibrary, toWishlist}));
        break;
    case BookState::wishlist:
        menu->append(platform::Menu::group({removal(QStringLiteral("RemoveFromWishlist")), toLibrary}));
        break;
    case BookState::library:
        menu->append(platform::Menu::group({removal(QStringLiteral("RemoveFromLibrary")), toWishlist}));
        break;
    }
    // A book that is in neither list is offered no read status. For the others, the status it
    // already has is left out: a book being read gets read and toRead.
    if (book.state != BookState::none) {
        auto status = [&](ReadStatus readStatus, const QIcon& icon) {
            // The raw value of the status doubles as the string-table key of the title.
            return action(rawValue(readStatus), icon, false, [readStatus](auto& presenter, const Book& book) {
                presenter.set(book, readStatus);
            });
        };
        auto read = status(ReadStatus::read, Icons::read());
        auto reading = status(ReadStatus::reading, Icons::reading());
        auto toRead = status(ReadStatus::toRead, Icons::notRead());
        switch (book.readStatus) {
        case ReadStatus::toRead:
            menu->append(platform::Menu::group({read, reading}));
            break;
        case ReadStatus::reading:
            menu->append(platform::Menu::group({read, toRead}));
            break;
        case ReadStatus::read:
            menu->append(platform::Menu::group({reading, toRead}));
            break;
        }
    }
    // The result is null when there are no top tags at all, and the menu then ends with the groups
    // above.
    if (auto tags = tagMenu(book, m_topTags))
        menu->append(tags);
    return menu;
}

// Offers at most five tags, in the order given. Carried tags are skipped before counting: of seven
// top tags whose first two are on the book, the other five are offered. If the book carries them
// all, the group is empty and not null.
std::shared_ptr<platform::Menu> SearchableBookListCollectionViewController::tagMenu(const Book& book,
                                                                                    const QList<Tag>& tags) {
    if (tags.isEmpty())
        return nullptr;
    auto group = platform::Menu::group({});
    for (const Tag& tag : tags) {
        // A tag the book carries (the same tag, whatever its name or colour now) is not offered.
        const bool carried = std::any_of(book.tagList.begin(), book.tagList.end(),
                                         [&](const Tag& own) { return own.id() == tag.id(); });
        if (carried)
            continue;
        auto weak = weakScreen();
        // The call is put on the main queue, as for the other entries of the book's menu, so it
        // runs after the click handler has returned; the screen and its presenter are looked up
        // only then.
        auto entry = platform::MenuAction::make(tag.name(), Icons::tag(), [weak, tag, book] {
            platform::DispatchQueue::main().async([weak, tag, book] {
                if (auto self = weak.lock(); self && self->presenter)
                    self->presenter->add(tag, book);
            });
        });
        entry.identifier = tag.id();
        group->append(entry);
        if (group->children.size() == 5)
            break;
    }
    return group;
}

QMimeData* SearchableBookListCollectionViewController::dragData(const platform::IndexPath& path) {
    if (!m_dataSource)
        return nullptr;
    const Book* book = m_dataSource->itemIdentifier(path);
    if (!book || isBeingWritten(*book))
        return nullptr;
    // Carries the whole book for targets inside the program and its identifier as plain text for
    // those that read only text. The object has no parent, so whoever receives it has to own it.
    auto* data = new platform::LocalDragData(std::any(*book));
    data->setText(book->id);
    return data;
}

// Bar items
// ------------------------------------------------------------------------------------------------------

void SearchableBookListCollectionViewController::showItem(bool show, std::weak_ptr<BarButtonItem>& reference,
                                                          const ItemFactory& make, bool right, bool first) {
    // Adds or removes one bar item so that repeating a call changes nothing. An item counts as
    // present only if it is alive and in the bar's list: one kept alive elsewhere but taken off
    // the bar is made anew. The first flag puts the new item at the front of its side's list,
    // otherwise it goes to the end.
    auto& item = navigationItem();
    auto items = right ? item.rightBarButtonItems() : item.leftBarButtonItems();
    auto current = reference.lock();
    const bool present = current && std::find(items.begin(), items.end(), current) != items.end();
    if (!show) {
        if (present) {
            std::erase(items, current);
            right ? item.setRightBarButtonItems(items) : item.setLeftBarButtonItems(items);
        }
        return;
    }
    if (present)
        return;
    // The factory runs only when an item is really needed. The reference is weak, so the local
    // pointer keeps the new item alive until the list handed to the navigation item holds it.
    auto fresh = make();
    reference = fresh;
    if (first)
        items.insert(items.begin(), fresh);
    else
        items.push_back(fresh);
    right ? item.setRightBarButtonItems(items) : item.setLeftBarButtonItems(items);
}

void SearchableBookListCollectionViewController::showDismissButton(bool show) {
    auto weak = weakScreen();
    showItem(
        show, m_dismiss,
        [weak] {
            return BarButtonItem::withSystemItem(BarButtonItem::SystemItem::close, [weak] {
                if (auto self = weak.lock(); self && self->presenter)
                    self->presenter->dismissDidTap();
            });
        },
        false, true);
}

void SearchableBookListCollectionViewController::showAddButton(bool show) {
    auto weak = weakScreen();
    showItem(
        show, m_add,
        [this, weak] {
            // The factory may use this directly because showItem calls it before returning. The
            // tap handler runs later and therefore holds the screen weakly. A menu is used only if
            // bar menus are available and the presenter supplies one; otherwise a tap calls
            // addDidTap.
            auto menu = presenter ? presenter->addMenu() : nullptr;
            if (MenuSystem::barItemMenusAvailable() && menu)
                return BarButtonItem::withMenu(Icons::add(), QString(), menu);
            return BarButtonItem::withImage(Icons::add(), BarButtonItem::Style::done, [weak] {
                if (auto self = weak.lock(); self && self->presenter)
                    self->presenter->addDidTap();
            });
        },
        true, false);
}

void SearchableBookListCollectionViewController::showSortButton(bool show) {
    auto weak = weakScreen();
    showItem(
        show, m_sort,
        [weak] {
            return BarButtonItem::withImage(Icons::sort(), BarButtonItem::Style::done, [weak] {
                if (auto self = weak.lock(); self && self->presenter)
                    self->presenter->sortDidTap();
            });
        },
        true, false);
}

// An item already on the bar only gets its new icon. It keeps its place, which
// showResetFilterButton relies on to put its own item in front of it.
void SearchableBookListCollectionViewController::showFilterButton(bool show, bool isFilterApplied) {
    const QIcon icon = isFilterApplied ? Icons::filterSelected() : Icons::filter();
    if (show) {
        auto current = m_filter.lock();
        const auto& items = navigationItem().rightBarButtonItems();
        if (current && std::find(items.begin(), items.end(), current) != items.end()) {
            current->setImage(icon);
            return;
        }
    }
    auto weak = weakScreen();
    showItem(
        show, m_filter,
        [weak, icon] {
            return BarButtonItem::withImage(icon, BarButtonItem::Style::done, [weak] {
                if (auto self = weak.lock(); self && self->presenter)
                    self->presenter->filterDidTap();
            });
        },
        true, false);
}

void SearchableBookListCollectionViewController::showResetFilterButton(bool show) {
    auto weak = weakScreen();
    auto make = [weak] {
        return BarButtonItem::withTitle(Localized::string(QStringLiteral("ResetFilter")),
                                        BarButtonItem::Style::done, [weak] {
                                            if (auto self = weak.lock(); self && self->presenter)
                                                self->presenter->resetDidTap();
                                        });
    };
    auto& item = navigationItem();
    auto items = item.rightBarButtonItems();
    auto current = m_resetFilter.lock();
    const bool present = current && std::find(items.begin(), items.end(), current) != items.end();
    // showItem can insert only at either end. Removing, or leaving a present item alone, needs no
    // position and is passed on to it; just the new item is placed by hand below.
    if (!show || present) {
        showItem(show, m_resetFilter, make, true, true);
        return;
    }
    // Just before the filter item, or first when there is none.
    auto fresh = make();
    m_resetFilter = fresh;
    auto filter = std::find(items.begin(), items.end(), m_filter.lock());
    // Looks for the filter item among the right items: with edit, filter and sort on the bar the
    // result is edit, reset, filter, sort. A filter item that no longer exists gives a null
    // pointer, which must not count as a match.
    if (m_filter.lock() && filter != items.end())
        items.insert(filter, fresh);
    else
        items.insert(items.begin(), fresh);
    item.setRightBarButtonItems(items);
}

void SearchableBookListCollectionViewController::showEditButton(bool show) {
    auto weak = weakScreen();
    showItem(
        show, m_edit,
        [weak] {
            return BarButtonItem::withImage(Icons::edit(), BarButtonItem::Style::done, [weak] {
                if (auto self = weak.lock())
                    self->editDidTap();
            });
        },
        true, false);
}

// With no menu to show, the bar is left as it is. An item already present keeps the menu it was
// made with, because showItem does not call the factory for it.
void SearchableBookListCollectionViewController::showActionButton(bool show) {
    auto menu = show && presenter ? presenter->actionMenu() : nullptr;
    if (show && !menu)
        return;
    showItem(
        show, m_action, [menu] { return BarButtonItem::withMenu(Icons::action(), QString(), menu); }, true,
        true);
}

void SearchableBookListCollectionViewController::showAdvancedSearchButton(bool show) {
    auto weak = weakScreen();
    showItem(
        show, m_advancedSearch,
        [weak] {
            return BarButtonItem::withImage(Icons::advancedSearch(), BarButtonItem::Style::done, [weak] {
                if (auto self = weak.lock(); self && self->presenter)
                    self->presenter->advancedSearchDidTap();
            });
        },
        true, false);
}

void SearchableBookListCollectionViewController::showLeftTitle(const QString& title) {
    setLeftTitle(navigationItem(), std::nullopt);
    setLeftTitle(navigationItem(), title);
}

// Search bar and key commands
// ----------------------------------------------------------------------------------

void SearchableBookListCollectionViewController::setSearchBarPlaceholder(
    const std::optional<QString>& placeholder) {
    // Stored as well as set, because the bar may not exist yet; viewDidLoad hands the stored text
    // to configureSearchBar, which makes the bar.
    m_searchBarPlaceholder = placeholder;
    if (auto* bar = searchBar())
        bar->setPlaceholder(placeholder.value_or(QString()));
}

platform::SearchBar* SearchableBookListCollectionViewController::searchBar() const {
    return m_searchBar.data();
}

bool SearchableBookListCollectionViewController::isSearchBarInNavigationBar() const {
    return m_searchBar && navigationItem().titleView() == m_searchBar.data();
}

// Makes the search bar on the first call and on later calls only moves it between the title and
// the row below. It is safe to repeat, and loading, appearing and resizing all call it.
void SearchableBookListCollectionViewController::configureSearchBar(
    const std::optional<QString>& placeholder) {
    if (!isViewLoaded())
        return;
    double width = 0;
    if (auto navigation = navigationController())
        width = navigation->navigationBar()->width();
    else
        width = view()->width();
    // The width must exceed the limit; a bar exactly searchBarMinimumWidth wide still uses the row
    // below.
    const bool wide = width > searchBarMinimumWidth;
    // The signals are connected here, once for each bar made. The placeholder argument matters
    // only in this branch; for an existing bar the text is changed through
    // setSearchBarPlaceholder.
    if (!m_searchBar) {
        auto* bar = new platform::SearchBar;
        bar->setObjectName(QStringLiteral("searchBar"));
        bar->setPlaceholder(placeholder.value_or(QString()));
        bar->setFieldBackgroundColor(Colors::systemGray6());
        connect(bar, &platform::SearchBar::textDidChange, this,
                [this](const QString& text) { searchTextDidChange(text); });
        connect(bar, &platform::SearchBar::cancelButtonClicked, this, [this] {
            if (presenter)
                presenter->cancelSearch();
        });
        connect(bar, &platform::SearchBar::searchButtonClicked, this, [this, bar] {
            if (presenter)
                presenter->searchButtonDidTap(bar->text());
        });
        m_searchBar = bar;
    }
    // A bar too narrow for the field beside the title and the items gets it in a row of its own below,
    // so the search stays within reach at every width.
    if (wide && !isSearchBarInNavigationBar())
        if (auto navigation = navigationController())
            configureNavigationBar(*navigation, BookCellProtocol::groupedBackground());
    TitleSearchField::place(navigationItem(), m_searchRow, m_searchBar, wide);
}

// Passes on only the fact that the text changed. Every edit goes through textDidChange, while
// reloadSearch calls run directly.
void SearchableBookListCollectionViewController::searchTextDidChange(const QString&) {
    m_search.textDidChange();
}

void SearchableBookListCollectionViewController::reloadSearch() {
    m_search.run();
}

void SearchableBookListCollectionViewController::setSearchText(const std::optional<QString>& text) {
    if (auto* bar = searchBar()) {
        bar->setText(text.value_or(QString()));
        bar->setShowsCancelButton(true);
    }
}

void SearchableBookListCollectionViewController::focusSearch() {
    // The bar is looked up when the queued work runs and not now, so one made in the meantime gets
    // the focus too.
    runLater({}, [](SearchableBookListCollectionViewController& self) {
        if (auto* bar = self.searchBar())
            bar->focus();
    });
}

// Turns the presenter's key actions into commands, in the presenter's order. Two small wrappers do
// the work: call locks the weak screen when the key is pressed, and onPresenter builds on it to
// invoke a method of the presenter if there still is one.
std::vector<platform::KeyCommand> SearchableBookListCollectionViewController::keyCommands() const {
    if (!presenter)
        return {};
    // weakScreen is not const, and the commands have to act on the screen when pressed; this
    // method itself changes nothing.
    auto* self = const_cast<SearchableBookListCollectionViewController*>(this);
    auto weak = self->weakScreen();
    auto call = [weak](std::function<void(SearchableBookListCollectionViewController&)> work) {
        return [weak, work] {
            if (auto screen = weak.lock())
                work(*screen);
        };
    };
    auto onPresenter = [call](void (SearchableBookListPresenterProtocol::*method)()) {
        return call([method](SearchableBookListCollectionViewController& screen) {
            if (screen.presenter)
                ((*screen.presenter).*method)();
        });
    };
    std::vector<platform::KeyCommand> commands;
    for (KeyAction action : presenter->keyActions()) {
        switch (action) {
        case KeyAction::searchOnline:
            commands.push_back(
                keyCommand(action, onPresenter(&SearchableBookListPresenterProtocol::searchOnlineCommand)));
            break;
        case KeyAction::search:
            commands.push_back(keyCommand(
                action,
                call([](SearchableBookListCollectionViewController& screen) { screen.focusSearch(); })));
            break;
        // Both actions lead to the same insertCommand, each with its own key.
        case KeyAction::insertNew:
        case KeyAction::addNew:
            commands.push_back(
                keyCommand(action, onPresenter(&SearchableBookListPresenterProtocol::insertCommand)));
            break;
        case KeyAction::sort:
            commands.push_back(
                keyCommand(action, onPresenter(&SearchableBookListPresenterProtocol::sortDidTap)));
            break;
        case KeyAction::filter:
            commands.push_back(
                keyCommand(action, onPresenter(&SearchableBookListPresenterProtocol::filterDidTap)));
            break;
        case KeyAction::select:
            commands.push_back(keyCommand(
                action,
                call([](SearchableBookListCollectionViewController& screen) { screen.editDidTap(); })));
            break;
        case KeyAction::settings:
            commands.push_back(
                keyCommand(action, onPresenter(&SearchableBookListPresenterProtocol::settingsCommand)));
            break;
        case KeyAction::dismiss:
            commands.push_back(
                keyCommand(action, onPresenter(&SearchableBookListPresenterProtocol::dismissDidTap)));
            break;
        // These yield no command on this screen, even if the presenter lists them.
        case KeyAction::save:
        case KeyAction::deleteItem:
        case KeyAction::edit:
            break;
        }
    }
    return commands;
}

// Feedback views
// ------------------------------------------------------------------------------------------------

double SearchableBookListCollectionViewController::alpha(const QWidget* view) {
    // A view without an opacity effect counts as fully opaque. Unlike opacityEffect, this only
    // reads and creates nothing.
    auto* effect = view ? qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

// Moves the widget's opacity from its present value to the new one, with at most one fade for each
// widget. The completion runs when the animation group is destroyed, and its argument tells
// whether the end was reached. Starting a new fade deletes the running one, so the earlier
// completion is called before the new fade is set up.
void SearchableBookListCollectionViewController::fade(QWidget* view, double to, int milliseconds,
                                                      int delayMilliseconds, bool easeIn,
                                                      std::function<void(bool finished)> completion) {
    if (auto running = m_fades.value(view))
        delete running.data(); // an interrupted fade does not finish
    auto* effect = opacityEffect(view);
    auto* group = new QSequentialAnimationGroup(this);
    if (delayMilliseconds > 0)
        group->addPause(delayMilliseconds);
    auto* animation = new QPropertyAnimation(effect, "opacity");
    animation->setDuration(milliseconds);
    // Starts from the current opacity, so a fade turned round at 0.4 goes on from 0.4 without a
    // jump.
    animation->setStartValue(effect->opacity());
    animation->setEndValue(to);
    animation->setEasingCurve(easeIn ? QEasingCurve::InQuad : QEasingCurve::Linear);
    // The group takes ownership of the animation, which was made without a parent.
    group->addAnimation(animation);
    m_fades.insert(view, group);
    // Shared by both handlers below: the first sets it, the second reads it while the group is
    // being destroyed and can no longer be asked.
    auto finished = std::make_shared<bool>(false);
    connect(group, &QAbstractAnimation::finished, this, [finished] { *finished = true; });
    connect(group, &QObject::destroyed, this, [this, view, group, finished, completion] {
        // Only the address is compared, as the group is already being destroyed. The entry is
        // removed only if it is still this group's, so that a newer fade of the same widget stays
        // registered.
        if (m_fades.value(view) == group)
            m_fades.remove(view);
        if (completion)
            completion(*finished);
    });
    // The group deletes itself after stopping, and that deletion is what calls the completion. A
    // different deletion policy would leave the completions of the hiding fades waiting.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Sets only the content. Whether the placeholder shows is decided by updatePlaceholder, which
// keeps it hidden while it has neither image nor message.
void SearchableBookListCollectionViewController::setPlaceholder(const std::optional<QImage>& image,
                                                                const std::optional<QString>& message) {
    loadViewIfNeeded();
    m_placeholderView->setImage(image);
    m_placeholderView->setMessage(message);
}

void SearchableBookListCollectionViewController::updatePlaceholder(const QList<Book>& books,
                                                                   bool showPlaceholderIfEmpty) {
    const bool hasContent =
        m_placeholderView->image().has_value() || m_placeholderView->message().has_value();
    const bool hide = !hasContent || !books.isEmpty() || !showPlaceholderIfEmpty;
    // Nothing is started when the wanted end state is already reached. A container caught in the
    // middle of a fade, say at 0.4, meets neither test, so a new fade takes it the right way.
    const double alphaNow = alpha(m_placeholderContainer);
    if (hide && alphaNow == 0 && m_placeholderContainer->isHidden())
        return;
    if (!hide && alphaNow == 1 && !m_placeholderContainer->isHidden())
        return;
    runLater({},
             [hide](SearchableBookListCollectionViewController& self) { self.setPlaceholderHidden(hide); });
}

void SearchableBookListCollectionViewController::setPlaceholderHidden(bool hidden) {
    if (hidden) {
        QPointer<QWidget> container = m_placeholderContainer;
        // A finished fade hides the container; an interrupted one passes false and leaves it
        // visible for the fade that took over. The guarded pointer covers the case that the widget
        // is gone by then.
        fade(m_placeholderContainer, 0, 200, 0, false, [container](bool finished) {
            if (container)
                container->setHidden(finished);
        });
        return;
    }
    // Has to be shown before the fade, since a hidden widget would not be drawn at any opacity.
    m_placeholderContainer->show();
    m_placeholderContainer->raise();
    fade(m_placeholderContainer, 1, 200, 0, false);
}

// Shows or hides the panel with its message, button and picture. Texts and picture are set only
// when the call changes between hidden and shown; otherwise the method returns before touching
// them. Absent values clear their part.
void SearchableBookListCollectionViewController::setAdditionalAction(
    bool hidden, const std::optional<QString>& message, const std::optional<QString>& buttonTitle,
    const std::optional<QImage>& image) {
    loadViewIfNeeded();
    if (hidden == m_additionalContainer->isHidden())
        return;
    m_additionalMessage->setText(message.value_or(QString()));
    m_additionalButton->setText(buttonTitle.value_or(QString()));
    m_additionalImage->setPixmap(image ? QPixmap::fromImage(*image) : QPixmap());
    if (hidden) {
        QPointer<QWidget> container = m_additionalContainer;
        fade(m_additionalContainer, 0, 200, 0, true, [container](bool finished) {
            if (container)
                container->setHidden(finished);
        });
        return;
    }
    m_additionalContainer->show();
    m_additionalContainer->raise();
    // The pause of 200 ms is as long as the placeholder's fade-out, so if that starts at the same
    // time it has ended before the panel begins to appear.
    fade(m_additionalContainer, 1, 200, 200, true);
}

void SearchableBookListCollectionViewController::additionalActionDidTap() {
    if (presenter)
        presenter->additionalActionDidTap();
}

// Only starts the delay; the box appears when the timer fires. Work that ends within loadingDelay
// never shows it, because hideLoading stops the timer first. The completion runs at once and does
// not wait for the box.
void SearchableBookListCollectionViewController::showLoading(std::function<void()> completion) {
    m_loadingTimer.start(int(loadingDelay.count()));
    if (completion)
        completion();
}

// The timer is stopped before the box is hidden, or a pending start could bring it up afterwards.
// The completion does not wait for the fade-out.
void SearchableBookListCollectionViewController::hideLoading(std::function<void()> completion) {
    m_loadingTimer.stop();
    stopLoading();
    if (completion)
        completion();
}

void SearchableBookListCollectionViewController::startLoading() {
    if (!isViewLoaded())
        return;
    if (auto* bar = searchBar())
        ViewHelpers::setLoading(bar, true);
    // Records that loading is shown, so that stopLoading knows there is something to fade out.
    m_loadingShown = true;
    m_loadingView->show();
    m_loadingView->raise();
    fade(m_loadingView, 1, 300, 0, false);
    m_spinnerView->animate();
}

void SearchableBookListCollectionViewController::stopLoading() {
    if (!isViewLoaded())
        return;
    // The bar's loading state is reset before the early return below, so it is cleared even when
    // the box was never shown.
    if (auto* bar = searchBar())
        ViewHelpers::setLoading(bar, false);
    // Without this test, each hideLoading after a short load would show the box and run a
    // pointless fade.
    if (!m_loadingShown && m_loadingView->isHidden())
        return;
    m_loadingShown = false;
    m_loadingView->show();
    QPointer<QWidget> loading = m_loadingView;
    // Hides the box only if the fade reached its end. When startLoading interrupts it, the box has
    // to stay visible for the new fade-in.
    fade(m_loadingView, 0, 300, 0, false, [loading](bool finished) {
        if (loading && finished)
            loading->hide();
    });
}

// Farewell
// ---------------------------------------------------------------------------------------------------------

void SearchableBookListCollectionViewController::tearDown() {
    // Takes the screen out of use. The presenter is told to detach before the pointer to it is
    // reset, and after that the handlers that test presenter do nothing.
    stopFollowingEnd();
    if (presenter)
        presenter->detachView();
    presenter.reset();
    m_leftBatButtonItems.clear();
    m_rightBatButtonItems.clear();
    m_search.cancel();
    m_loadingTimer.stop();
    if (auto* bar = searchBar()) {
        // deleteLater acts only in a later turn of the event loop, and the title view is released
        // further down; without the disconnect the bar's signals could still reach the screen in
        // between.
        disconnect(bar, nullptr, this, nullptr);
        // Asked before m_searchBar and the title view are cleared, because the answer depends on
        // both. A bar in the row below is deleted here, while one used as the title view is let go
        // through setTitleView.
        if (!isSearchBarInNavigationBar())
            bar->deleteLater();
    }
    m_searchBar = nullptr;
    navigationItem().setTitleView(nullptr);
    m_covers->cancelAllLoads();
}

} // namespace shelvara

/*
 * Lays out, draws and operates a scrolling collection of sections without a widget per item. The
 * data source supplies the counts; relayout() turns them into m_sections and m_rows, and a Fenwick
 * tree over the row extents answers where a row starts and which row lies at a height. Estimated
 * rows are measured as they come into view, which corrects the tree in place. A structural change
 * runs in the order counts, model, layout, because each step reads the one before it. Mouse,
 * keyboard, search field and drops all work on an IndexPath, which then goes to the data source, a
 * delegate or a signal.
 */
#include "platform/ui/CollectionView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFocusEvent>
#include <QHideEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>
#include <algorithm>

namespace platform {

namespace {

// Whether the key types text into a field: printable characters, a space among them, without a command
// modifier.
bool typesText(const QKeyEvent& event) {
    // Shift and the keypad are left out on purpose of the test's meaning: capitals and keypad
    // digits type text too.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    // Arrows have no text, and Return, Esc and Backspace carry control characters that are not
    // printable. The test for an empty text is needed because all_of() is true for an empty range.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

// The flat list of items that QAbstractItemView works with: one row per item, sections one after the other.
// It keeps only the count; the data source draws the items.
class CollectionItemModel : public QAbstractListModel {
public:
    explicit CollectionItemModel(CollectionView* view) : QAbstractListModel(view), m_view(view) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // Items have no children, so a valid parent has no rows.
        return parent.isValid() ? 0 : m_rows;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        auto path = m_view->indexPathForRow(index.row());
        // While a change is being applied the section counts are already the new ones and the
        // model still has its old rows, so a row may have no path.
        if (!path || !m_view->dataSource())
            return {};
        return m_view->dataSource()->accessibleText(*path);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    }

    // Expects final row numbers, ascending and without duplicates. Each unbroken run is announced
    // once: {2, 3, 7} inserts 2 to 3, then 7. Going upwards makes the final numbers right at the
    // moment each run is inserted.
    void insertRuns(const std::vector<int>& rowsAscending) {
        for (std::size_t start = 0; start < rowsAscending.size();) {
            std::size_t end = start;
            while (end + 1 < rowsAscending.size() && rowsAscending[end + 1] == rowsAscending[end] + 1)
                ++end;
            beginInsertRows(QModelIndex(), rowsAscending[start], rowsAscending[end]);
            m_rows += static_cast<int>(end - start + 1);
            endInsertRows();
            start = end + 1;
        }
    }

    // Expects the old row numbers, ascending. Runs are taken from the back, so that removing one
    // leaves the numbers of those before it valid: {1, 2, 5} removes 5 first, then 1 to 2.
    void removeRuns(const std::vector<int>& rowsAscending) {
        for (std::size_t end = rowsAscending.size(); end > 0;) {
            std::size_t start = end - 1;
            while (start > 0 && rowsAscending[start - 1] == rowsAscending[start] - 1)
                --start;
            beginRemoveRows(QModelIndex(), rowsAscending[start], rowsAscending[end - 1]);
            m_rows -= static_cast<int>(end - start);
            endRemoveRows();
            end = start;
        }
    }

    // A reset also drops the view's current index, unlike the two run methods, which let it move
    // along with its item.
    void resetTo(int rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

    int rows() const { return m_rows; }

private:
    CollectionView* m_view;
    int m_rows = 0;
};

CollectionView::CollectionView(QWidget* parent) : QAbstractItemView(parent) {
    m_model = new CollectionItemModel(this);
    setModel(m_model);
    // The view keeps a current item but no selection; choosing an item is reported by
    // didSelectItem().
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Hovering is worked out in mouseMoveEvent(), which needs moves that come without a pressed
    // button.
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // eventFilter() uses this to catch a press at the very end of the scroll bar.
    verticalScrollBar()->installEventFilter(this);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { followEndAfterScrollBarAction(action); });
}

CollectionView::~CollectionView() = default;

// The source is not owned and must outlive its use here; null empties the list.
void CollectionView::setDataSource(CollectionDataSource* source) {
    m_source = source;
    reloadData();
}

int CollectionView::numberOfItems(int section) const {
    return section >= 0 && section < numberOfSections() ? m_sectionCounts[section] : 0;
}

// Keeps, per section, the count and the flat row of its first item: counts {3, 0, 2} give starts
// {0, 3, 3} and a total of 5. Negative counts are taken as zero, so the starts never go down.
void CollectionView::rebuildSectionCounts() {
    m_sectionCounts.clear();
    m_sectionStarts.clear();
    m_total = 0;
    if (!m_source)
        return;
    const int sections = std::max(0, m_source->numberOfSections());
    m_sectionCounts.reserve(sections);
    m_sectionStarts.reserve(sections);
    for (int section = 0; section < sections; ++section) {
        const int count = std::max(0, m_source->numberOfItems(section));
        m_sectionStarts.push_back(m_total);
        m_sectionCounts.push_back(count);
        m_total += count;
    }
}

// Starts over: measured heights, hover, press and the record of shown items are all dropped, since
// old paths may name other items now.
void CollectionView::reloadData() {
    rebuildSectionCounts();
    m_model->resetTo(m_total);
    // With -1 every visible item counts as new, so willDisplayItem() is emitted again for each.
    m_visibleFirst = m_visibleLast = -1;
    m_prefetchedUpTo = -1;
    m_pressed.reset();
    m_hovered.reset();
    relayout();
    scheduleVisibilityCheck();
    // Comes after the layout, because making the first result current scrolls to it.
    searchResultsShown();
}

// Applies a snapshot's differences in the cheapest way that fits: redraw reloaded items, announce
// runs of inserted or deleted rows, or reset the model. Each cheap way is taken only when its row
// numbers add up to m_total, as the model and the section counts must agree afterwards.
void CollectionView::contentDidChange(const SnapshotChanges& changes) {
    // The counts the present layout was built from; appendRows() compares them with the new ones.
    const std::vector<int> laidOutCounts = m_sectionCounts;
    rebuildSectionCounts();
    if (!changes.hasStructuralChanges() && m_model->rows() == m_total) {
        reloadItems(changes.reloadedItems);
        searchResultsShown();
        return;
    }
    const bool noMoves = changes.movedItems.empty() && changes.movedSections.empty();
    const bool insertsOnly = noMoves && changes.deletedItems.empty() && changes.deletedSections.empty();
    const bool deletesOnly = noMoves && changes.insertedItems.empty() && changes.insertedSections.empty();
    bool keepVisibility = false;
    bool appended = false;
    // The keyboard's current item was the last one: while the view follows its end, the new last one is.
    const bool currentWasLast = currentIndex().isValid() && currentIndex().row() == m_model->rows() - 1;
    if (insertsOnly && m_model->rows() + static_cast<int>(changes.insertedRows.size()) == m_total) {
        m_model->insertRuns(changes.insertedRows);
        // Rows inserted below the last visible one do not renumber those on screen, so they need
        // not be announced again. With 0 to 9 visible, an insertion at 12 keeps the record and one
        // at 4 clears it.
        keepVisibility = changes.insertedRows.empty() || changes.insertedRows.front() > m_visibleLast;
        // True when the new rows are exactly the tail: 10 rows and 3 insertions make 13, so the
        // first inserted row must be 10.
        appended = changes.insertedSections.empty() && !changes.insertedRows.empty() &&
                   changes.insertedRows.front() == m_total - static_cast<int>(changes.insertedRows.size());
    } else if (deletesOnly && m_model->rows() - static_cast<int>(changes.deletedRows.size()) == m_total) {
        m_model->removeRuns(changes.deletedRows);
    } else {
        // Moves, and insertions mixed with deletions, have no run form here; the reset costs the
        // current item.
        m_model->resetTo(m_total);
    }
    if (m_model->rows() != m_total)
        m_model->resetTo(m_total);
    if (!keepVisibility) {
        m_visibleFirst = m_visibleLast = -1;
    }
    // Rows past the visible ones may be different items now, so they are offered for prefetching
    // again: prefetched to 19 with 9 the last visible falls back to 9.
    m_prefetchedUpTo = std::min(m_prefetchedUpTo, m_visibleLast);
    m_pressed.reset();
    m_hovered.reset();
    // Growth at the end extends the layout and keeps the measured heights; anything else rebuilds
    // it from estimates.
    if (!appended || !appendRows(laidOutCounts))
        relayout();
    // After the layout, since a new current item is scrolled to and needs its row to exist.
    // Whether it had been last was noted before the model changed, as its number alone no longer
    // tells.
    if (m_followingEnd && currentWasLast && m_total > 0)
        selectionModel()->setCurrentIndex(m_model->index(m_total - 1, 0), QItemSelectionModel::NoUpdate);
    scheduleVisibilityCheck();
    searchResultsShown();
}

// Redraws items whose content changed while their number and order stayed. Paths that do not exist
// are skipped.
void CollectionView::reloadItems(const std::vector<IndexPath>& paths) {
    bool remeasure = false;
    for (const auto& path : paths) {
        if (path.section < 0 || path.section >= numberOfSections() || path.item < 0 ||
            path.item >= m_sectionCounts[path.section])
            continue;
        const auto& geometry = m_sections[path.section];
        const int row = rowOfItem(path).first;
        // An estimated row has to be measured again, since new content may need another height.
        // Rows out of view keep their old height until they are seen; fixed heights do not depend
        // on content.
        if (geometry.layout.estimatedHeight && row < static_cast<int>(m_rows.size())) {
            m_rows[row].measured = false;
            remeasure = true;
        }
        viewport()->update(rectForItem(path));
    }
    if (remeasure) {
        if (measureVisibleRows())
            updateGeometries();
        // One row's new height shifts all rows below it, so the single item's rectangle is not
        // enough.
        viewport()->update();
    }
}

// Layout ----------------------------------------------------------------------------------------------

void CollectionView::setCollectionLayout(LayoutProvider provider) {
    m_layoutProvider = std::move(provider);
    relayout();
}

void CollectionView::invalidateLayout() {
    relayout();
}

LayoutEnvironment CollectionView::layoutEnvironment() const {
    LayoutEnvironment environment;
    // Already without the content inset, which setContentInset() applies as margins around the
    // viewport.
    environment.containerWidth = viewport()->width();
    environment.horizontalSizeClass = m_sizeClass;
    return environment;
}

void CollectionView::setHorizontalSizeClass(SizeClass sizeClass) {
    // An unchanged class must not cost a relayout, which throws away the measured heights.
    if (m_sizeClass == sizeClass)
        return;
    m_sizeClass = sizeClass;
    relayout();
}

// A section that is not laid out answers with the default layout of one column, so callers need no
// check of their own.
CollectionLayoutSection CollectionView::sectionLayout(int section) const {
    return section >= 0 && section < static_cast<int>(m_sections.size()) ? m_sections[section].layout
                                                                         : CollectionLayoutSection();
}

int CollectionView::columnCount(int section) const {
    return sectionLayout(section).columns;
}

// The sum is kept in 64 bits, but scroll bars and size hints work with int, so it is capped there.
int CollectionView::contentHeight() const {
    return static_cast<int>(std::min<long long>(m_contentHeight, INT_MAX));
}

void CollectionView::setContentInset(const QMargins& inset) {
    m_contentInset = inset;
    setViewportMargins(inset);
}

// The view becomes as tall as its content and leaves scrolling to whatever contains it. From then
// on each change of the content height has to call updateGeometry(), or the parent layout keeps
// the old size.
void CollectionView::setSizesToContent(bool sizes) {
    m_sizesToContent = sizes;
    setVerticalScrollBarPolicy(sizes ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    updateGeometry();
}

void CollectionView::setBackgroundColor(const QColor& color) {
    // An invalid or fully transparent colour leaves the viewport unfilled, so that what lies
    // behind shows through.
    viewport()->setAutoFillBackground(color.isValid() && color.alpha() > 0);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, color.isValid() ? color : QColor(Qt::transparent));
    palette.setColor(QPalette::Window, color.isValid() ? color : QColor(Qt::transparent));
    viewport()->setPalette(palette);
    // Set on the view as well as the viewport, because cells and headers are handed the view's
    // palette.
    setPalette(palette);
    viewport()->update();
}

// Builds all sections and rows from the current counts. Estimated rows return to their estimate
// and are measured again when seen, which is why contentDidChange() and resizeEvent() avoid this
// where they can.
void CollectionView::relayout() {
    // Remembered so that a later resize can tell whether the columns are still right.
    m_layoutWidth = viewport()->width();
    const LayoutEnvironment environment = layoutEnvironment();
    const int sections = numberOfSections();
    m_sections.assign(sections, {});
    m_rows.clear();
    for (int section = 0; section < sections; ++section) {
        CollectionLayoutSection layout =
            m_layoutProvider ? m_layoutProvider(section, environment) : CollectionLayoutSection();
        // The provider's values are brought into range once here; the arithmetic below divides by
        // the column count.
        layout.columns = std::max(1, layout.columns);
        layout.itemHeight = std::max(0, layout.itemHeight);
        layout.interItemSpacing = std::max(0, layout.interItemSpacing);
        layout.interGroupSpacing = std::max(0, layout.interGroupSpacing);
        auto& geometry = m_sections[section];
        geometry.layout = layout;
        const int available = m_layoutWidth - layout.contentInsets.left() - layout.contentInsets.right();
        // A width of 1000 with side insets of 20 and three columns 10 apart leaves (960 - 20) / 3
        // = 313 per item. The odd pixel stays free at the right, and a width too small gives 0
        // rather than a negative number.
        geometry.itemWidth =
            std::max(0, (available - layout.interItemSpacing * (layout.columns - 1)) / layout.columns);
        const int count = m_sectionCounts[section];
        geometry.firstRow = static_cast<int>(m_rows.size());
        geometry.stacked = !layout.columnItemCounts.empty();
        if (geometry.stacked) {
            // One row holds the whole section; until measured, every item has the estimated height.
            geometry.rowCount = count > 0 ? 1 : 0;
            if (count > 0) {
                Row entry;
                entry.section = section;
                entry.count = count;
                entry.measured = !layout.estimatedHeight;
                placeStack(entry, geometry, std::vector<int>(size_t(count), layout.itemHeight));
                m_rows.push_back(std::move(entry));
            }
            continue;
        }
        // Rounds up: 7 items in 3 columns need 3 rows, the last holding one item. An empty section
        // has no row, and since insets and header are part of row extents, it takes no space.
        geometry.rowCount = (count + layout.columns - 1) / layout.columns;
        for (int row = 0; row < geometry.rowCount; ++row) {
            Row entry;
            entry.section = section;
            entry.firstItem = row * layout.columns;
            entry.count = std::min(layout.columns, count - entry.firstItem);
            entry.height = layout.itemHeight;
            entry.measured = !layout.estimatedHeight;
            m_rows.push_back(entry);
        }
    }
    // Waits until all sections are complete, because a row's extent depends on whether it is the
    // last of its section.
    fenwickBuild();
    updateGeometries();
    if (m_sizesToContent)
        updateGeometry();
    viewport()->update();
}

// Extends the layout when the last section grew at its end, at a cost that follows the new rows
// and not the whole list. It returns false before changing anything when the case does not fit,
// and the caller then lays out from scratch.
bool CollectionView::appendRows(const std::vector<int>& laidOutCounts) {
    const int sections = numberOfSections();
    if (sections == 0 || static_cast<int>(m_sections.size()) != sections ||
        static_cast<int>(laidOutCounts.size()) != sections || viewport()->width() != m_layoutWidth)
        return false;
    // Only the last section may have grown, and only at its end.
    for (int section = 0; section + 1 < sections; ++section)
        if (laidOutCounts[section] != m_sectionCounts[section])
            return false;
    const int section = sections - 1;
    SectionGeometry& geometry = m_sections[section];
    // A stacked section is one row whose items may all move, so it cannot be extended. The
    // section's rows must also be the last in m_rows, as new ones are pushed to the back.
    if (geometry.stacked || geometry.firstRow + geometry.rowCount != static_cast<int>(m_rows.size()))
        return false;
    const int columns = geometry.layout.columns;
    const int count = m_sectionCounts[section];
    const int rowCount = (count + columns - 1) / columns;
    if (count < laidOutCounts[section] || rowCount < geometry.rowCount)
        return false;
    const int oldLast = geometry.rowCount > 0 ? geometry.firstRow + geometry.rowCount - 1 : -1;
    // Taken before rowCount changes: once the row is no longer the last, rowExtent() gives another
    // value for it.
    const long long oldExtent = oldLast >= 0 ? rowExtent(oldLast) : 0;
    geometry.rowCount = rowCount;
    if (oldLast >= 0) {
        // The row that ended the section gains the items that fill it, and spacing instead of the inset.
        Row& entry = m_rows[oldLast];
        // With 3 columns, growing from 7 to 11 items fills the third row from 1 item to 3 and
        // leaves 2 for a new fourth row.
        const int filled = std::min(columns, count - entry.firstItem);
        if (filled != entry.count && geometry.layout.estimatedHeight)
            entry.measured = false;
        entry.count = filled;
        // A row that stops being the last trades the bottom inset for row spacing: an inset of 20
        // and a spacing of 8 give -12.
        const long long delta = rowExtent(oldLast) - oldExtent;
        fenwickAdd(oldLast, delta);
        m_contentHeight += delta;
    }
    for (int row = static_cast<int>(m_rows.size()); row < geometry.firstRow + rowCount; ++row) {
        Row entry;
        entry.section = section;
        entry.firstItem = (row - geometry.firstRow) * columns;
        entry.count = std::min(columns, count - entry.firstItem);
        entry.height = geometry.layout.itemHeight;
        entry.measured = !geometry.layout.estimatedHeight;
        // Pushed before its extent is asked for, since rowExtent() reads the entry from m_rows.
        m_rows.push_back(entry);
        fenwickAppend(rowExtent(row));
    }
    updateGeometries();
    if (m_sizesToContent)
        updateGeometry();
    viewport()->update();
    return true;
}

// The space a row takes in the content, including what surrounds it, so that extents add up to the
// content height without gaps. With a top inset of 10, a header of 30 plus 5, spacing 8 and a
// bottom inset of 12, two rows of 44 take 97 and 56, together 153. A lone row carries both insets.
int CollectionView::rowExtent(int row) const {
    const Row& entry = m_rows[row];
    const auto& geometry = m_sections[entry.section];
    const bool first = row == geometry.firstRow;
    const bool last = row == geometry.firstRow + geometry.rowCount - 1;
    return (first ? geometry.layout.contentInsets.top() + headerBlock(geometry) : 0) + entry.height +
           (last ? geometry.layout.contentInsets.bottom() : geometry.layout.interGroupSpacing);
}

// Header spacing counts only together with a header.
int CollectionView::headerBlock(const SectionGeometry& geometry) const {
    return geometry.layout.headerHeight > 0 ? geometry.layout.headerHeight + geometry.layout.headerSpacing : 0;
}

// The top of the section's first extent, above its inset and header. An empty section has no row
// of its own, so this is where the following section begins.
long long CollectionView::sectionTop(int section) const {
    return fenwickPrefix(m_sections[section].firstRow);
}

// Places the items of a stacked section column by column and sets the row's height to the tallest
// column. Rectangles are relative to the row's top, with the left inset already in x. It writes
// entry.height without touching the tree, which the caller has to settle.
void CollectionView::placeStack(Row& entry, const SectionGeometry& geometry,
                                const std::vector<int>& heights) const {
    const auto& layout = geometry.layout;
    const int columns = std::max(1, layout.columns);
    std::vector<int> bottoms(size_t(columns), 0);
    std::vector<bool> started(size_t(columns), false);
    entry.stack.assign(size_t(entry.count), QRect());
    int column = 0;
    int left = layout.columnItemCounts.empty() ? entry.count : layout.columnItemCounts.front();
    for (int index = 0; index < entry.count; ++index) {
        // A loop rather than a single step, so that columns with a count of zero are passed over.
        // The last column takes what is left: counts {2, 1} in two columns put items 0 and 1 in
        // the first, and 2, 3 and later ones in the second.
        while (left <= 0 && column < columns - 1) {
            ++column;
            left = column < static_cast<int>(layout.columnItemCounts.size())
                       ? layout.columnItemCounts[size_t(column)]
                       : entry.count;
        }
        --left;
        const int height = std::max(0, index < static_cast<int>(heights.size()) ? heights[size_t(index)] : 0);
        int& bottom = bottoms[size_t(column)];
        // Spacing goes between two items and not above the first. The bottom alone cannot tell
        // them apart, as a first item may have height 0.
        if (started[size_t(column)])
            bottom += layout.interGroupSpacing;
        started[size_t(column)] = true;
        const int x = layout.contentInsets.left() + column * (geometry.itemWidth + layout.interItemSpacing);
        entry.stack[size_t(index)] = QRect(x, bottom, geometry.itemWidth, height);
        bottom += height;
    }
    entry.height = *std::max_element(bottoms.begin(), bottoms.end());
}

// Builds the tree in one pass. The node at position n, counted from 1, sums the last (n & -n)
// extents up to it, and each finished node is added to its parent. Extents 10, 20, 30, 40 give the
// nodes 10, 30, 30, 100; position 0 stays unused.
void CollectionView::fenwickBuild() {
    const int count = static_cast<int>(m_rows.size());
    m_fenwick.assign(count + 1, 0);
    m_contentHeight = 0;
    for (int index = 0; index < count; ++index) {
        const long long extent = rowExtent(index);
        m_contentHeight += extent;
        m_fenwick[index + 1] += extent;
        const int parent = (index + 1) + ((index + 1) & -(index + 1));
        if (parent <= count)
            m_fenwick[parent] += m_fenwick[index + 1];
    }
}

void CollectionView::fenwickAppend(long long extent) {
    // The new node sums its own extent and those of the rows its range covers before it.
    const int position = static_cast<int>(m_fenwick.size());
    // The lowest set bit is the number of rows the node covers. Position 6 covers two, the fifth
    // and sixth row: the new extent plus prefix(5) minus prefix(4).
    const int lowest = position & -position;
    m_fenwick.push_back(extent + fenwickPrefix(position - 1) - fenwickPrefix(position - lowest));
    m_contentHeight += extent;
}

// Corrects the nodes whose range includes the row; in a tree of 8, row index 4 touches positions
// 5, 6 and 8. The caller changes m_contentHeight by the same amount.
void CollectionView::fenwickAdd(int index, long long delta) {
    for (int position = index + 1; position < static_cast<int>(m_fenwick.size());
         position += position & -position)
        m_fenwick[position] += delta;
}

// The sum of the first count extents, which is the top of row number count: for 6 it adds the
// nodes at 6 and 4.
long long CollectionView::fenwickPrefix(int count) const {
    long long sum = 0;
    for (int position = count; position > 0; position -= position & -position)
        sum += m_fenwick[position];
    return sum;
}

// Where the row's cells begin. For the first row of a section that is below the top inset and the
// header, although both belong to its extent.
long long CollectionView::rowTop(int row) const {
    const auto& geometry = m_sections[m_rows[row].section];
    return fenwickPrefix(row) +
           (row == geometry.firstRow ? geometry.layout.contentInsets.top() + headerBlock(geometry) : 0);
}

// Finds the row whose extent holds y, or -1 without rows. Heights above the content give the first
// row and those below it the last. Spacing, insets and headers count as their row, so callers that
// need a cell must compare with the row's own height.
int CollectionView::rowAt(long long y) const {
    const int count = static_cast<int>(m_rows.size());
    if (count == 0)
        return -1;
    if (y <= 0)
        return 0;
    int position = 0;
    long long remaining = y;
    int step = 1;
    while (step * 2 <= count)
        step *= 2;
    // Descends the tree, halving the step and taking a node while it fits. Extents 10, 20, 30, 40
    // and y = 35: 100 is too much, 30 fits and leaves 5, the next 30 does not fit, so the answer
    // is row 2.
    for (; step > 0; step /= 2) {
        if (position + step <= count && m_fenwick[position + step] <= remaining) {
            position += step;
            remaining -= m_fenwick[position];
        }
    }
    return std::min(position, count - 1);
}

// Height, tree and content height change together here; setting the height alone would leave every
// row below at its old place.
void CollectionView::setRowHeight(int row, int height) {
    const int delta = height - m_rows[row].height;
    if (delta == 0)
        return;
    m_rows[row].height = height;
    fenwickAdd(row, delta);
    m_contentHeight += delta;
}

// Asks the data source for the heights of rows not yet measured and corrects the layout. Indexes
// outside the rows are ignored.
void CollectionView::measureRows(int first, int last) {
    if (!m_source)
        return;
    for (int row = std::max(0, first); row <= last && row < static_cast<int>(m_rows.size()); ++row) {
        Row& entry = m_rows[row];
        if (entry.measured)
            continue;
        // Set before asking, so that a row whose items all answer -1 keeps its estimate and is not
        // asked again at each paint.
        entry.measured = true;
        const auto& geometry = m_sections[entry.section];
        const int width = geometry.itemWidth;
        if (geometry.stacked) {
            std::vector<int> heights(size_t(entry.count));
            for (int index = 0; index < entry.count; ++index) {
                const int measured = m_source->heightForItem({entry.section, index}, width);
                heights[size_t(index)] = measured >= 0 ? measured : geometry.layout.itemHeight;
            }
            const int before = entry.height;
            placeStack(entry, geometry, heights);
            const int after = entry.height;
            // placeStack() has already written the new height. The old one is put back so that
            // setRowHeight() sees a difference; otherwise it would return early and the tree would
            // keep the old extent.
            entry.height = before;
            setRowHeight(row, after);
            continue;
        }
        // A row is as tall as its tallest item, and -1 throughout leaves the estimate in force.
        int tallest = -1;
        for (int column = 0; column < entry.count; ++column)
            tallest =
                std::max(tallest, m_source->heightForItem({entry.section, entry.firstItem + column}, width));
        if (tallest >= 0)
            setRowHeight(row, tallest);
    }
}

// Measures what is on screen and tells whether the content height changed, in which case the
// caller must update the scroll range.
bool CollectionView::measureVisibleRows() {
    if (m_rows.empty() || !m_source)
        return false;
    const long long before = m_contentHeight;
    bool changed = false;
    // Measuring can bring further rows into view: five rows estimated at 100 cover a viewport of
    // 400, but measured at 50 they take 250, and the next pass measures those that moved up. The
    // limit bounds the work of one call.
    for (int pass = 0; pass < 8; ++pass) {
        const long long top = verticalOffset();
        const long long bottom = top + std::max(1, viewport()->height());
        const int first = rowAt(top);
        const int last = rowAt(bottom);
        bool pending = false;
        for (int row = first; row <= last; ++row)
            pending = pending || !m_rows[row].measured;
        if (!pending)
            break;
        measureRows(first, last);
        changed = true;
    }
    if (changed && m_sizesToContent)
        updateGeometry();
    return changed && before != m_contentHeight;
}

// Gives the index in m_rows and the place within that row: item 7 in 3 columns is the section's
// third row, column 1. In a stacked section the second number is the item itself. The path must
// exist, as nothing is checked here.
std::pair<int, int> CollectionView::rowOfItem(const IndexPath& path) const {
    const auto& geometry = m_sections[path.section];
    if (geometry.stacked)
        return {geometry.firstRow, path.item};
    const int columns = std::max(1, geometry.layout.columns);
    return {geometry.firstRow + path.item / columns, path.item % columns};
}

// In content coordinates, not scrolled. For a stacked row the column means the item's index in the
// stack.
QRect CollectionView::itemRectInRow(int row, int column) const {
    const Row& entry = m_rows[row];
    const auto& geometry = m_sections[entry.section];
    if (geometry.stacked) {
        if (column < 0 || column >= static_cast<int>(entry.stack.size()))
            return {};
        return entry.stack[size_t(column)].translated(0, static_cast<int>(rowTop(row)));
    }
    const int x = geometry.layout.contentInsets.left() +
                  column * (geometry.itemWidth + geometry.layout.interItemSpacing);
    return QRect(x, static_cast<int>(rowTop(row)), geometry.itemWidth, entry.height);
}

// A path that does not exist gives a null rectangle, which rectForItem() and scrollToItem() rely
// on.
QRect CollectionView::contentRectForItem(const IndexPath& path) const {
    if (path.section < 0 || path.section >= static_cast<int>(m_sections.size()) || path.item < 0 ||
        path.item >= m_sectionCounts[path.section])
        return {};
    const auto [row, index] = rowOfItem(path);
    return itemRectInRow(row, index);
}

QRect CollectionView::rectForItem(const IndexPath& path) const {
    const QRect rect = contentRectForItem(path);
    return rect.isNull() ? rect : rect.translated(0, -verticalOffset());
}

// In viewport coordinates and between the side insets, across all columns.
QRect CollectionView::rectForHeader(int section) const {
    if (section < 0 || section >= static_cast<int>(m_sections.size()))
        return {};
    const auto& geometry = m_sections[section];
    if (geometry.layout.headerHeight <= 0 || geometry.rowCount == 0)
        return {};
    const auto& insets = geometry.layout.contentInsets;
    const long long top = sectionTop(section) + insets.top();
    return QRect(insets.left(), static_cast<int>(top - verticalOffset()),
                 std::max(0, m_layoutWidth - insets.left() - insets.right()), geometry.layout.headerHeight);
}

std::optional<IndexPath> CollectionView::indexPathForItem(const QPoint& position) const {
    if (m_rows.empty())
        return std::nullopt;
    const long long y = static_cast<long long>(position.y()) + verticalOffset();
    const int row = rowAt(y);
    const long long top = rowTop(row);
    const Row& entry = m_rows[row];
    // The point lies in a header, an inset or the spacing between rows.
    if (y < top || y >= top + entry.height)
        return std::nullopt;
    const auto& geometry = m_sections[entry.section];
    if (geometry.stacked) {
        const QPoint inRow(position.x(), static_cast<int>(y - top));
        for (int index = 0; index < entry.count; ++index)
            if (entry.stack[size_t(index)].contains(inRow))
                return IndexPath{entry.section, index};
        return std::nullopt;
    }
    const int x = position.x() - geometry.layout.contentInsets.left();
    if (x < 0 || geometry.itemWidth <= 0)
        return std::nullopt;
    const int stride = geometry.itemWidth + geometry.layout.interItemSpacing;
    const int column = x / stride;
    // Rejects the free places of an incomplete last row and the gaps between columns: with items
    // 100 wide and 10 apart, x = 215 falls in column 1 at 105, which is past the item.
    if (column >= entry.count || x - column * stride >= geometry.itemWidth)
        return std::nullopt;
    return IndexPath{entry.section, entry.firstItem + column};
}

// Lists items that are at least partly in view, in ascending order.
std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> paths;
    if (m_rows.empty())
        return paths;
    const long long top = verticalOffset();
    const long long bottom = top + viewport()->height();
    for (int row = rowAt(top); row < static_cast<int>(m_rows.size()); ++row) {
        const long long rowY = rowTop(row);
        if (rowY >= bottom)
            break;
        // rowAt() also finds a row of which just the spacing below is still on screen.
        if (rowY + m_rows[row].height <= top)
            continue;
        for (int column = 0; column < m_rows[row].count; ++column) {
            // A stacked section is a single row that may be far taller than the viewport, so its
            // items are tested one by one.
            if (m_sections[m_rows[row].section].stacked) {
                const QRect& rect = m_rows[row].stack[size_t(column)];
                if (rowY + rect.bottom() < top || rowY + rect.top() >= bottom)
                    continue;
            }
            paths.push_back({m_rows[row].section, m_rows[row].firstItem + column});
        }
    }
    return paths;
}

// The model's row for a path, or -1 when the path names no item; tapItem() uses this as its test
// for existence.
int CollectionView::flatRow(const IndexPath& path) const {
    if (path.section < 0 || path.section >= numberOfSections() || path.item < 0 ||
        path.item >= m_sectionCounts[path.section])
        return -1;
    return m_sectionStarts[path.section] + path.item;
}

std::optional<IndexPath> CollectionView::indexPathForRow(int row) const {
    if (row < 0 || row >= m_total)
        return std::nullopt;
    // The last section starting at or before the row holds it (empty sections share their start).
    auto it = std::upper_bound(m_sectionStarts.begin(), m_sectionStarts.end(), row);
    // With starts {0, 3, 3}, row 3 lands on section 2, item 0, and not on the empty section 1.
    const int section = static_cast<int>(it - m_sectionStarts.begin()) - 1;
    return IndexPath{section, row - m_sectionStarts[section]};
}

QModelIndex CollectionView::modelIndex(const IndexPath& path) const {
    const int row = flatRow(path);
    return row < 0 ? QModelIndex() : m_model->index(row, 0);
}

std::optional<IndexPath> CollectionView::indexPath(const QModelIndex& index) const {
    // An index of another model would otherwise be read as a row of this one.
    if (!index.isValid() || index.model() != m_model)
        return std::nullopt;
    return indexPathForRow(index.row());
}

void CollectionView::scrollToItem(const IndexPath& path, ScrollHint hint) {
    const QRect rect = contentRectForItem(path);
    if (rect.isNull())
        return;
    const int viewportHeight = viewport()->height();
    int value = verticalOffset();
    switch (hint) {
    case PositionAtTop:
        value = rect.top();
        break;
    case PositionAtBottom:
        // QRect::bottom() is the last pixel inside, hence the 1: an item from 500 to 543 in a
        // viewport of 300 gives 244, which shows 244 to 543.
        value = rect.bottom() - viewportHeight + 1;
        break;
    case PositionAtCenter:
        value = rect.center().y() - viewportHeight / 2;
        break;
    case EnsureVisible:
        // An item already fully in view leaves the scroll position alone.
        if (rect.top() < value)
            value = rect.top();
        else if (rect.bottom() >= value + viewportHeight)
            value = rect.bottom() - viewportHeight + 1;
        break;
    }
    // The scroll bar limits the value to its range, so items near either end need no care above.
    verticalScrollBar()->setValue(value);
}

QRect CollectionView::visualRect(const QModelIndex& index) const {
    auto path = indexPath(index);
    return path ? rectForItem(*path) : QRect();
}

void CollectionView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (auto path = indexPath(index))
        scrollToItem(*path, hint);
}

QModelIndex CollectionView::indexAt(const QPoint& point) const {
    auto path = indexPathForItem(point);
    return path ? modelIndex(*path) : QModelIndex();
}

QSize CollectionView::sizeHint() const {
    if (!m_sizesToContent)
        return QAbstractItemView::sizeHint();
    const int frame = frameWidth() * 2;
    return QSize(QAbstractItemView::sizeHint().width(),
                 contentHeight() + frame + m_contentInset.top() + m_contentInset.bottom());
}

// The full height is also the minimum, or a crowded parent layout could squeeze a view that has no
// scroll bar.
QSize CollectionView::minimumSizeHint() const {
    if (!m_sizesToContent)
        return QAbstractItemView::minimumSizeHint();
    return QSize(QAbstractItemView::minimumSizeHint().width(), sizeHint().height());
}

// Moves over the flat item order. Up and down step by the column count of the current section, so
// in 3 columns item 4 leads to 7; steps past either end stop at the first or last item. Without a
// current item row is -1, and down, right and next all lead to the first.
QModelIndex CollectionView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    if (m_total == 0)
        return {};
    auto current = indexPath(currentIndex());
    int row = current ? flatRow(*current) : -1;
    const bool stacked = current && current->section < static_cast<int>(m_sections.size()) &&
                         m_sections[current->section].stacked;
    // Stacked items run down their column in item order.
    const int columns = current && !stacked ? std::max(1, columnCount(current->section)) : 1;
    // A page is judged by the first row's height: a viewport of 440 and rows of 44 make 10 rows,
    // or 30 items in 3 columns.
    const int visibleRows =
        std::max(1, viewport()->height() / std::max(1, m_rows.empty() ? 44 : m_rows.front().height));
    switch (action) {
    case MoveLeft:
    case MovePrevious:
        row = std::max(0, row - 1);
        break;
    case MoveRight:
    case MoveNext:
        row = std::min(m_total - 1, row + 1);
        break;
    case MoveUp:
        row = std::max(0, row - columns);
        break;
    case MoveDown:
        row = std::min(m_total - 1, row < 0 ? 0 : row + columns);
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = m_total - 1;
        break;
    case MovePageUp:
        row = std::max(0, row - visibleRows * columns);
        break;
    case MovePageDown:
        row = std::min(m_total - 1, std::max(0, row) + visibleRows * columns);
        break;
    }
    return m_model->index(std::max(0, row), 0);
}

int CollectionView::verticalOffset() const {
    return verticalScrollBar()->value();
}

QRegion CollectionView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const auto& index : selection.indexes())
        region += visualRect(index);
    return region;
}

// Has to run after each change of the content or viewport height. The base class goes first, so
// that the ranges set here are the ones that remain.
void CollectionView::updateGeometries() {
    QAbstractItemView::updateGeometries();
    const int viewportHeight = viewport()->height();
    verticalScrollBar()->setPageStep(std::max(1, viewportHeight));
    verticalScrollBar()->setSingleStep(24);
    // Content of 1000 in a viewport of 400 scrolls from 0 to 600; content that fits gives an empty
    // range.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewportHeight));
    horizontalScrollBar()->setRange(0, 0);
    // This is what holds the view to its end: each growth of the content comes through here and
    // moves to the new maximum.
    if (m_followingEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

CellContext CollectionView::makeContext(const IndexPath& path, const QRect& rect) const {
    CellContext context;
    context.rect = rect;
    context.indexPath = path;
    context.highlighted = m_pressed && *m_pressed == path;
    context.hovered = m_hovered && *m_hovered == path;
    auto current = indexPath(currentIndex());
    // The current item is marked while the keyboard is in use, here or in the search field, but
    // not after a mouse click, which clears m_keyboardFocus.
    const bool keyboard = (m_keyboardFocus && hasFocus()) || (m_searchField && m_searchField->hasFocus());
    context.focused = keyboard && current && *current == path;
    context.dropTarget = m_dropTarget && *m_dropTarget == path;
    context.palette = palette();
    context.widget = viewport();
    return context;
}

void CollectionView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    if (!m_source || m_rows.empty())
        return;
    // Before anything is drawn, so that rows are painted at their measured height. It may also
    // move the scroll position, so the offset is read afterwards.
    if (measureVisibleRows())
        updateGeometries();
    const long long top = verticalOffset();
    const long long bottom = top + viewport()->height();
    for (int row = rowAt(top); row < static_cast<int>(m_rows.size()); ++row) {
        const long long rowY = rowTop(row);
        if (rowY >= bottom)
            break;
        const int section = m_rows[row].section;
        // The header lies in the extent of the section's first row, so rowAt() finds that row even
        // while the header is all that shows at the top edge.
        if (row == m_sections[section].firstRow && m_sections[section].layout.headerHeight > 0) {
            const QRect header = rectForHeader(section);
            if (header.intersects(event->rect())) {
                painter.save();
                m_source->paintHeader(painter, section, header, palette());
                painter.restore();
            }
        }
        for (int column = 0; column < m_rows[row].count; ++column) {
            const QRect rect = itemRectInRow(row, column).translated(0, -static_cast<int>(top));
            if (!rect.intersects(event->rect()))
                continue;
            const IndexPath path{m_rows[row].section, m_rows[row].firstItem + column};
            // Saved and restored around each item, so that a pen, clip or transform one cell sets
            // does not reach the next.
            painter.save();
            m_source->paintItem(painter, makeContext(path, rect));
            painter.restore();
        }
    }
    scheduleVisibilityCheck();
}

void CollectionView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    // Columns depend on the width alone. A change in height needs just the scroll range, and the
    // measured heights survive.
    if (viewport()->width() != m_layoutWidth)
        relayout();
    else
        updateGeometries();
    scheduleVisibilityCheck();
}

// Repaints the viewport instead of shifting its pixels.
void CollectionView::scrollContentsBy(int, int) {
    viewport()->update();
    scheduleVisibilityCheck();
}

// Gathers many causes (paint, scroll, resize, new content) into one check after the current event.
// Signals then reach their receivers outside painting and outside a model change. The timer is
// bound to this view and does not fire once it is destroyed.
void CollectionView::scheduleVisibilityCheck() {
    if (m_visibilityCheckPending)
        return;
    m_visibilityCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_visibilityCheckPending)
            updateVisibleItems();
    });
}

void CollectionView::updateVisibleItems() {
    m_visibilityCheckPending = false;
    // Nothing is announced while the view is hidden; the paint that shows it asks for the check
    // again.
    if (!m_source || m_rows.empty() || !viewport()->isVisible())
        return;
    if (measureVisibleRows())
        updateGeometries();
    const auto visible = indexPathsForVisibleItems();
    if (visible.empty())
        return;
    const int first = flatRow(visible.front());
    const int last = flatRow(visible.back());
    const int previousFirst = m_visibleFirst;
    const int previousLast = m_visibleLast;
    // Stored before the signals: a receiver may change the content, which resets these values, and
    // writing them later would undo that.
    m_visibleFirst = first;
    m_visibleLast = last;
    for (const auto& path : visible) {
        const int row = flatRow(path);
        // Announces just the newcomers: going from 0 to 9 to 3 to 12 emits 10, 11 and 12.
        if (previousFirst < 0 || row < previousFirst || row > previousLast)
            emit willDisplayItem(path);
    }
    // Looks one screenful ahead without repeating rows already offered. With 0 to 9 visible it
    // offers 10 to 19; at 3 to 12 it offers 20 to 22.
    const int from = std::max(last + 1, m_prefetchedUpTo + 1);
    const int to = std::min(m_total - 1, last + (last - first + 1));
    if (from <= to) {
        std::vector<IndexPath> ahead;
        ahead.reserve(to - from + 1);
        for (int row = from; row <= to; ++row)
            if (auto path = indexPathForRow(row))
                ahead.push_back(*path);
        m_prefetchedUpTo = to;
        emit prefetchItems(ahead);
    }
}

// Interaction -----------------------------------------------------------------------------------------

std::shared_ptr<Menu> CollectionView::contextMenu(const IndexPath& path) const {
    return m_contextMenuProvider ? m_contextMenuProvider(path) : nullptr;
}

void CollectionView::setDragProvider(DragProvider provider) {
    m_dragProvider = std::move(provider);
}

void CollectionView::setDropDelegate(CollectionDropDelegate* delegate) {
    m_dropDelegate = delegate;
    setAcceptDrops(delegate != nullptr);
    viewport()->setAcceptDrops(delegate != nullptr);
}

// Treats an item as chosen. With a position, as from the mouse, the data source may handle the
// click itself, for example with a switch in the cell; choices from the keyboard have no position
// and go straight to the signal.
void CollectionView::tapItem(const IndexPath& path, std::optional<QPoint> positionInCell) {
    if (flatRow(path) < 0)
        return;
    if (m_source && positionInCell) {
        const QRect rect = rectForItem(path);
        if (m_source->clickItem(makeContext(path, rect), *positionInCell)) {
            viewport()->update(rect);
            return;
        }
    }
    emit didSelectItem(path);
}

void CollectionView::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Read before the base class runs, since that may make an item current.
    const bool hadCurrent = currentIndex().isValid();
    QAbstractItemView::focusInEvent(event);
    // The item view makes its first item current as it takes the focus, which is also how a window that
    // opens hands the focus out: a list that is searched has a current item only once the user makes one.
    if (!hadCurrent && searchFieldShown())
        selectionModel()->clearCurrentIndex();
}

// Does not call the base class, whose own press handling is replaced by the press, drag and tap
// logic here. The pressed item becomes current, so the arrow keys continue from it.
void CollectionView::mousePressEvent(QMouseEvent* event) {
    m_keyboardFocus = false;
    // The user has picked a place, so arriving search results no longer move the current item.
    m_currentFollowsSearch = false;
    setFocus(Qt::MouseFocusReason);
    m_pressed = indexPathForItem(event->position().toPoint());
    m_pressPosition = event->position().toPoint();
    if (m_pressed) {
        selectionModel()->setCurrentIndex(modelIndex(*m_pressed), QItemSelectionModel::NoUpdate);
        viewport()->update(rectForItem(*m_pressed));
    }
}

void CollectionView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (event->buttons() == Qt::NoButton) {
        auto hovered = indexPathForItem(position);
        if (hovered != m_hovered) {
            if (m_hovered)
                viewport()->update(rectForItem(*m_hovered));
            m_hovered = hovered;
            if (m_hovered)
                viewport()->update(rectForItem(*m_hovered));
        }
        return;
    }
    if (m_pressed && m_dragProvider && (event->buttons() & Qt::LeftButton) &&
        (position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        const IndexPath path = *m_pressed;
        // A press that turned into a drag must not count as a tap on release. That holds also when
        // the provider then returns no data.
        m_pressed.reset();
        viewport()->update(rectForItem(path));
        QMimeData* data = m_dragProvider(path);
        if (!data)
            return;
        const QRect rect = rectForItem(path);
        // An item without size would give a null pixmap, which cannot be painted on.
        QPixmap pixmap(rect.size().expandedTo(QSize(1, 1)));
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is handed to the drag.
            QPainter painter(&pixmap);
            // Drawn at the origin, as the pixmap holds this one item; the hot spot below restores
            // where the pointer held it.
            CellContext context = makeContext(path, QRect(QPoint(0, 0), rect.size()));
            if (m_source)
                m_source->paintItem(painter, context);
        }
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(pixmap);
        drag->setHotSpot(m_pressPosition - rect.topLeft());
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    }
}

void CollectionView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    auto pressed = m_pressed;
    m_pressed.reset();
    if (pressed)
        viewport()->update(rectForItem(*pressed));
    if (event->button() != Qt::LeftButton || !pressed)
        return;
    auto released = indexPathForItem(position);
    // A tap needs press and release on the same item; sliding off it before letting go cancels.
    if (released && *released == *pressed)
        tapItem(*released, position - rectForItem(*released).topLeft());
}

// The second press of a double click is an ordinary press, so two quick clicks tap twice.
void CollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void CollectionView::leaveEvent(QEvent* event) {
    QAbstractItemView::leaveEvent(event);
    if (m_hovered) {
        viewport()->update(rectForItem(*m_hovered));
        m_hovered.reset();
    }
}

void CollectionView::keyPressEvent(QKeyEvent* event) {
    // The first key after a click brings back the mark on the current item.
    if (!m_keyboardFocus) {
        m_keyboardFocus = true;
        viewport()->update();
    }
    const bool searched = searchFieldShown();
    // Typing on a searched list is searching: the text goes to the end of the field, never to the item
    // view's jump to a matching item, and a space is a space, not a tap.
    if (searched && typesText(*event)) {
        typeIntoSearchField(event);
        return;
    }
    const int key = event->key();
    // Without a current item the key falls through to the item view.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || (key == Qt::Key_Space && !searched)) {
        if (auto path = indexPath(currentIndex())) {
            tapItem(*path);
            event->accept();
            return;
        }
    }
    m_currentFollowsSearch = false;
    // Noted before the base class acts on the key, so that followEndAfterKey() can tell whether
    // the view moved up.
    const int offsetBefore = verticalOffset();
    const int currentBefore = currentIndex().isValid() ? currentIndex().row() : -1;
    QAbstractItemView::keyPressEvent(event);
    followEndAfterKey(*event, offsetBefore, currentBefore);
}

// Decides from a handled key whether the view sticks to its end. End starts it, moving up stops
// it, and other keys leave it as it is.
void CollectionView::followEndAfterKey(const QKeyEvent& event, int offsetBefore, int currentBefore) {
    if (m_total == 0)
        return;
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    switch (event.key()) {
    case Qt::Key_End:
        // Also when the last item was current already, which the item view leaves where it is.
        selectionModel()->setCurrentIndex(m_model->index(m_total - 1, 0), QItemSelectionModel::NoUpdate);
        followEnd(true);
        return;
    case Qt::Key_PageDown:
        // A single Page Down that reaches the last item is plain paging; holding the key there
        // asks for the end.
        if (event.isAutoRepeat() && current == m_total - 1)
            followEnd(true);
        return;
    case Qt::Key_Home:
        // The top of the list, above its first item too.
        verticalScrollBar()->setValue(0);
        break;
    default:
        break;
    }
    // Either sign of going up is enough: the content scrolled back, or the current item moved to
    // an earlier row without any scrolling.
    if (verticalOffset() < offsetBefore || (currentBefore >= 0 && current >= 0 && current < currentBefore))
        followEnd(false);
}

void CollectionView::followEndAfterScrollBarAction(int action) {
    const QScrollBar* bar = verticalScrollBar();
    // When the bar reports an action its slider position is already the new one and its value
    // still the old, so comparing them gives the direction.
    const int position = bar->sliderPosition();
    if (position < bar->value()) {
        followEnd(false);
        return;
    }
    // The wheel, the bar's arrows and its paging scroll on as ever; the thumb dragged to the bottom (or the
    // bar's own Bottom) goes to the end.
    const bool toEnd = action == QAbstractSlider::SliderToMaximum ||
                       (action == QAbstractSlider::SliderMove && bar->isSliderDown());
    if (toEnd && m_total > 0 && position >= bar->maximum())
        followEnd(true);
}

// Whether a left press falls in the track below the thumb, within a thumb's length of its end.
// Presses on the thumb or the arrows stay with the bar.
bool CollectionView::pressesScrollBarEnd(const QMouseEvent& event) const {
    const QScrollBar* bar = verticalScrollBar();
    if (event.button() != Qt::LeftButton || m_total == 0 || bar->maximum() <= bar->minimum())
        return false;
    // Describes the bar's present state to its style, so that hit test and rectangles match what
    // is drawn.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    const QPoint point = event.position().toPoint();
    QStyle* style = bar->style();
    if (style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, point, bar) !=
        QStyle::SC_ScrollBarAddPage)
        return false;
    // Where the thumb sits at the end of the list.
    const QRect groove =
        style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    const QRect thumb = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    // With a groove ending at 399 and a thumb 50 long, presses from 350 downwards count.
    return point.y() > groove.bottom() - thumb.height();
}

// Turning it on scrolls to the end even when it was on already, while the signal is emitted on a
// real change alone. From then on updateGeometries() keeps the position there.
void CollectionView::followEnd(bool follow) {
    if (follow)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    if (m_followingEnd == follow)
        return;
    m_followingEnd = follow;
    emit followingEndChanged(follow);
}

void CollectionView::hideEvent(QHideEvent* event) {
    QAbstractItemView::hideEvent(event);
    // Another screen took the list's place; a window minimised keeps it.
    if (!event->spontaneous())
        followEnd(false);
}

void CollectionView::inputMethodEvent(QInputMethodEvent* event) {
    // Composed text (an input method, dead keys) searches as typed text does.
    if (searchFieldShown() && !event->commitString().isEmpty()) {
        typeIntoSearchField(event);
        return;
    }
    QAbstractItemView::inputMethodEvent(event);
}

// Search ----------------------------------------------------------------------------------------------

void CollectionView::setSearchField(QLineEdit* field) {
    if (m_searchField == field)
        return;
    // The former field must lose both filter and connections, or its text would still move this
    // list's current item.
    if (m_searchField) {
        m_searchField->removeEventFilter(this);
        disconnect(m_searchField, nullptr, this, nullptr);
    }
    m_searchField = field;
    m_currentFollowsSearch = false;
    // Takes the list to show already what the field says at this moment.
    m_shownSearch = field ? field->text().trimmed() : QString();
    if (field) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
            // Compared without outer spaces, so "cat " after "cat" is no new search. "cats" after
            // "cat" differs: the current item is cleared until searchResultsShown() reports new
            // content.
            const QString search = text.trimmed();
            m_currentFollowsSearch = !search.isEmpty();
            // The list may already show what the text finds (a search run at once), or the results may
            // still be on their way: until they show, no item is current, so that Return cannot choose an
            // item of the last search.
            followSearch(search == m_shownSearch);
        });
    }
    viewport()->update();
}

QLineEdit* CollectionView::searchField() const {
    return m_searchField.data();
}

// A hidden or disabled field does not count, and the list then treats typing and Space as it would
// without one.
bool CollectionView::searchFieldShown() const {
    return m_searchField && m_searchField->isVisible() && m_searchField->isEnabled();
}

// Hands a key or composed text over to the field; callers check searchFieldShown() first.
void CollectionView::typeIntoSearchField(QEvent* typed) {
    QLineEdit* field = m_searchField;
    field->setFocus(Qt::OtherFocusReason);
    // To the end without selecting, so that the new text is added and does not replace what is
    // there.
    field->end(false);
    QCoreApplication::sendEvent(field, typed);
    typed->accept();
}

bool CollectionView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == verticalScrollBar() && event->type() == QEvent::MouseButtonPress &&
        pressesScrollBarEnd(*static_cast<QMouseEvent*>(event))) {
        // Instead of the bar's paging toward the press, which stops wherever the growing list leaves it.
        followEnd(true);
        return true;
    }
    // Asked of the object itself: a field being destroyed sends its last events (its focus leaving) as a
    // plain widget, which is no longer the field the pointer would claim it is.
    const auto* field = qobject_cast<const QLineEdit*>(watched);
    if (field && field == m_searchField.data()) {
        // Whether the current item is marked depends on the field's focus, so the list is redrawn
        // when that changes.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            viewport()->update();
        else if (event->type() == QEvent::KeyPress && searchFieldKey(*static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QAbstractItemView::eventFilter(watched, event);
}

// Lets the field steer the list while it keeps the focus; true means the key was used up. Left,
// Right, Home and End are not taken and go on editing the text.
bool CollectionView::searchFieldKey(const QKeyEvent& event) {
    // Keys of the number pad carry their own modifier and should work the same; any other modifier
    // leaves the key to the field.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    static constexpr std::pair<int, CursorAction> moves[] = {{Qt::Key_Up, MoveUp},
                                                             {Qt::Key_Down, MoveDown},
                                                             {Qt::Key_PageUp, MovePageUp},
                                                             {Qt::Key_PageDown, MovePageDown}};
    for (const auto& [key, action] : moves)
        if (event.key() == key) {
            moveCurrent(action, event.modifiers());
            return true;
        }
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    // Without a current item Return stays the field's own.
    const auto path = indexPath(currentIndex());
    if (path)
        tapItem(*path);
    return path.has_value();
}

// Does for the search field what the item view does for its own arrow keys. Moving by hand ends
// the following of search results.
void CollectionView::moveCurrent(CursorAction action, Qt::KeyboardModifiers modifiers) {
    m_currentFollowsSearch = false;
    const QModelIndex next = moveCursor(action, modifiers);
    if (!next.isValid())
        return;
    // The item view scrolls to a new current item.
    selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
    viewport()->update();
}

// Called at the end of reloadData() and contentDidChange(): the content now shown is taken as the
// answer to the text in the field.
void CollectionView::searchResultsShown() {
    if (!m_searchField)
        return;
    m_shownSearch = m_searchField->text().trimmed();
    if (m_currentFollowsSearch)
        followSearch(true);
}

// Makes the first result current, so that Return in the field chooses it. While results are
// awaited, when there are none, or when the search is empty, no item is current.
void CollectionView::followSearch(bool resultsShown) {
    const QModelIndex first =
        m_currentFollowsSearch && resultsShown && m_total > 0 ? m_model->index(0, 0) : QModelIndex();
    if (first.isValid())
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    else if (currentIndex().isValid())
        selectionModel()->clearCurrentIndex();
    viewport()->update();
}

void CollectionView::contextMenuEvent(QContextMenuEvent* event) {
    auto path = indexPathForItem(event->pos());
    if (!path)
        return;
    auto menu = contextMenu(*path);
    if (!menu || menu->children.empty())
        return;
    // popup() returns at once, so the menu must live on by itself and is deleted when it closes.
    QMenu* shown = menu->makeQMenu(this);
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
    event->accept();
}

// The item under the pointer; failing that, and if sections take drops, the first item of the row
// at that height stands for its section. This covers headers, insets and gaps. Outside the content
// there is no destination.
std::optional<IndexPath> CollectionView::dropDestination(const QPoint& position) const {
    if (auto path = indexPathForItem(position))
        return path;
    if (!m_dropsOnSections || m_rows.empty())
        return std::nullopt;
    const long long y = static_cast<long long>(position.y()) + verticalOffset();
    if (y < 0 || y >= m_contentHeight)
        return std::nullopt;
    const Row& entry = m_rows[rowAt(y)];
    return IndexPath{entry.section, entry.firstItem};
}

void CollectionView::dragEnterEvent(QDragEnterEvent* event) {
    // Judges the data alone; whether a place accepts it is decided in dragMoveEvent().
    if (m_dropDelegate && m_dropDelegate->canHandleDrop(event->mimeData()))
        event->accept();
    else
        event->ignore();
}

void CollectionView::dragMoveEvent(QDragMoveEvent* event) {
    if (!m_dropDelegate) {
        event->ignore();
        return;
    }
    auto path = dropDestination(event->position().toPoint());
    // A missing destination is passed on too, so the delegate may accept a drop on the view as a
    // whole.
    const DropOperation operation = m_dropDelegate->dropProposal(event->mimeData(), path);
    const auto previous = m_dropTarget;
    if (operation == DropOperation::forbidden) {
        m_dropTarget.reset();
        event->ignore();
    } else {
        m_dropTarget = path;
        event->setDropAction(operation == DropOperation::copy ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
    }
    // Moves arrive in quick succession, so the view is redrawn only when the target changes.
    if (previous != m_dropTarget)
        viewport()->update();
}

void CollectionView::dragLeaveEvent(QDragLeaveEvent*) {
    m_dropTarget.reset();
    viewport()->update();
}

void CollectionView::dropEvent(QDropEvent* event) {
    m_dropTarget.reset();
    viewport()->update();
    if (!m_dropDelegate) {
        event->ignore();
        return;
    }
    auto path = dropDestination(event->position().toPoint());
    // Asked again for the final position instead of trusting the last move, and a forbidden answer
    // ends the drop here.
    const DropOperation operation = m_dropDelegate->dropProposal(event->mimeData(), path);
    if (operation == DropOperation::forbidden) {
        event->ignore();
        return;
    }
    event->setDropAction(operation == DropOperation::copy ? Qt::CopyAction : Qt::MoveAction);
    // The event is settled before the delegate does its work, which may take long or change this
    // list.
    event->accept();
    m_dropDelegate->performDrop(event->mimeData(), path, operation);
}

} // namespace platform

#pragma once
// A virtualised, sectioned collection view: items are laid out in rows of equal columns (or in column
// stacks) by a layout provider asked once per section, drawn by their data source (no widget per item),
// with an optional header per section, and only the rows on screen are measured and painted, so lists of
// 100,000 items scroll smoothly. It reports taps, items
// coming into view (for paging) and the items about to come into view (for prefetching), offers a context
// menu and drag and drop per item. The data source owns the content; the view keeps no item values.

#include "platform/ui/CollectionDataSource.h"
#include "platform/ui/CollectionDropDelegate.h"
#include "platform/ui/CollectionLayoutSection.h"
#include "platform/ui/LayoutEnvironment.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SnapshotChanges.h"

#include <QAbstractItemView>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLineEdit;
class QMimeData;

namespace platform {

class CollectionItemModel;

class CollectionView : public QAbstractItemView {
    Q_OBJECT
public:
    using LayoutProvider =
        std::function<CollectionLayoutSection(int section, const LayoutEnvironment& environment)>;
    using ContextMenuProvider = std::function<std::shared_ptr<Menu>(const IndexPath& path)>;
    using DragProvider = std::function<QMimeData*(const IndexPath& path)>;

    explicit CollectionView(QWidget* parent = nullptr);
    ~CollectionView() override;

    // Content ------------------------------------------------------------------------------------------
    void setDataSource(CollectionDataSource* source); // not owned
    CollectionDataSource* dataSource() const { return m_source; }
    // The data source applied new content, changed as described (data sources call this after each apply,
    // also when nothing changed).
    void contentDidChange(const SnapshotChanges& changes);
    // Everything may have changed.
    void reloadData();
    // Draws and measures these items again.
    void reloadItems(const std::vector<IndexPath>& paths);
    int numberOfSections() const { return static_cast<int>(m_sectionCounts.size()); }
    int numberOfItems(int section) const;
    int totalItemCount() const { return m_total; }

    // Layout -------------------------------------------------------------------------------------------
    void setCollectionLayout(LayoutProvider provider);
    void invalidateLayout();
    LayoutEnvironment layoutEnvironment() const;
    void setHorizontalSizeClass(SizeClass sizeClass);
    // The layout in force for a section (as the provider last answered).
    CollectionLayoutSection sectionLayout(int section) const;
    int columnCount(int section) const;
    int contentHeight() const;
    // Extra space around the content, outside the scrolled area (for a keyboard, a panel).
    void setContentInset(const QMargins& inset);
    QMargins contentInset() const { return m_contentInset; }
    // The view asks its layout for the full height of its content (a short list inside a scroll view).
    void setSizesToContent(bool sizes);
    void setBackgroundColor(const QColor& color);

    // Geometry and scrolling ---------------------------------------------------------------------------
    // The rectangle of an item in viewport coordinates (scrolled).
    QRect rectForItem(const IndexPath& path) const;
    // The rectangle of a section's header in viewport coordinates; null without a header or items.
    QRect rectForHeader(int section) const;
    std::optional<IndexPath> indexPathForItem(const QPoint& viewportPosition) const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    void scrollToItem(const IndexPath& path, ScrollHint hint = EnsureVisible);
    QModelIndex modelIndex(const IndexPath& path) const;
    std::optional<IndexPath> indexPath(const QModelIndex& index) const;
    std::optional<IndexPath> indexPathForRow(int flatRow) const;
    int flatRow(const IndexPath& path) const;

    // Interaction --------------------------------------------------------------------------------------
    void setContextMenuProvider(ContextMenuProvider provider) { m_contextMenuProvider = std::move(provider); }
    // The menu the provider gives for an item (what a right click would show).
    std::shared_ptr<Menu> contextMenu(const IndexPath& path) const;
    void setDragProvider(DragProvider provider);
    void setDropDelegate(CollectionDropDelegate* delegate); // not owned
    // True: a drag over no item but inside a section (its header, the space between its items) has the
    // first item of the row at that height as its destination, so that a drop there goes to the section.
    // False (the default): such a drag has no destination.
    void setDropsOnSections(bool drops) { m_dropsOnSections = drops; }
    // The destination of a drag at the position (viewport coordinates).
    std::optional<IndexPath> dropDestination(const QPoint& viewportPosition) const;
    // What a tap on the item does: the cell's own control first, else didSelectItem.
    void tapItem(const IndexPath& path, std::optional<QPoint> positionInCell = std::nullopt);
    // Runs the visibility bookkeeping now instead of at the next turn of the event loop.
    void updateVisibleItems();
    // Following the end: once the user takes the list to its end (End or Ctrl+End, Page Down held, the
    // scroll bar's thumb dragged to the bottom or its groove pressed there), items added later keep it
    // there, the last item in view (and current, when it was), so that a list that grows page by page as
    // its end comes into view is taken to its last item. It lasts until the user scrolls up (Home, Page Up,
    // the wheel, the thumb), the view is hidden, or it is stopped.
    bool isFollowingEnd() const { return m_followingEnd; }
    void stopFollowingEnd() { followEnd(false); }

    // Search -------------------------------------------------------------------------------------------
    // The field whose text narrows this list (not owned; none by default). While the field is shown, text
    // typed on the list goes into the field, which takes the focus, instead of jumping to a matching item,
    // and Space no longer taps. In the field, Up and Down (and Page Up and Page Down) move the list's
    // current item and Return or Enter taps it. The current item shows while either has the focus. Once the
    // list shows what a new search text finds, its first item is current (again each time the content is
    // applied, until the keys or the mouse move it); until then, and with an empty field, none is, nor
    // when the list takes the focus by itself.
    void setSearchField(QLineEdit* field);
    QLineEdit* searchField() const;

    // QAbstractItemView --------------------------------------------------------------------------------
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void didSelectItem(const platform::IndexPath& path);
    void willDisplayItem(const platform::IndexPath& path);
    void prefetchItems(const std::vector<platform::IndexPath>& paths);
    void followingEndChanged(bool following);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Row {
        int section = 0;
        int firstItem = 0;
        int count = 0;
        int height = 0;
        bool measured = false;
        // Column stacks: each item's rectangle, x in content coordinates, y from the row's top.
        std::vector<QRect> stack;
    };
    struct SectionGeometry {
        CollectionLayoutSection layout;
        int firstRow = 0;
        int rowCount = 0;
        int itemWidth = 0;
        bool stacked = false;
    };

    void relayout();
    // Lays out the items appended to the end of the last section after the rows laid out (the section
    // counts as laid out given); false when the layout must be made anew instead.
    bool appendRows(const std::vector<int>& laidOutCounts);
    void rebuildSectionCounts();
    int rowExtent(int row) const;
    long long rowTop(int row) const; // the row's cells' top in content coordinates
    int rowAt(long long y) const;
    int headerBlock(const SectionGeometry& geometry) const;
    long long sectionTop(int section) const; // the section's top inset begins here, in content coordinates
    // Places the items of a stacked section's row, one height per item; sets the row's height.
    void placeStack(Row& entry, const SectionGeometry& geometry, const std::vector<int>& heights) const;
    void setRowHeight(int row, int height);
    void measureRows(int first, int last);
    bool measureVisibleRows();
    QRect contentRectForItem(const IndexPath& path) const;
    // The item at the index within the row (its column, or its place in a stacked row).
    QRect itemRectInRow(int row, int index) const;
    // The row that holds the item, and the item's index within it.
    std::pair<int, int> rowOfItem(const IndexPath& path) const;
    CellContext makeContext(const IndexPath& path, const QRect& rect) const;
    void scheduleVisibilityCheck();
    // Starts following the end (and goes there) or stops.
    void followEnd(bool follow);
    // What a key the item view handled did to the end: End, or Page Down held onto the last item, takes the
    // view there; a key that moved it up lets go.
    void followEndAfterKey(const QKeyEvent& event, int offsetBefore, int currentBefore);
    // What a gesture on the scroll bar did to the end (its action, the position not yet the value).
    void followEndAfterScrollBarAction(int action);
    // Whether the press on the scroll bar is on its groove where the thumb sits at the end.
    bool pressesScrollBarEnd(const QMouseEvent& event) const;
    // Whether the search field is set and shown.
    bool searchFieldShown() const;
    // Hands text typed on the list to the end of the search field, which takes the focus.
    void typeIntoSearchField(QEvent* typed);
    // The keys of the search field that work the list; true when the key was used.
    bool searchFieldKey(const QKeyEvent& event);
    // Moves the current item as the key does and stops it following the search.
    void moveCurrent(CursorAction action, Qt::KeyboardModifiers modifiers);
    // The list shows the results of the search field's text (its content was applied).
    void searchResultsShown();
    // The first item becomes current while it follows a search text whose results show, else none.
    void followSearch(bool resultsShown);
    void fenwickBuild();
    // A row added after the others, with its extent.
    void fenwickAppend(long long extent);
    void fenwickAdd(int index, long long delta);
    long long fenwickPrefix(int count) const;

    CollectionDataSource* m_source = nullptr;
    CollectionItemModel* m_model = nullptr;
    LayoutProvider m_layoutProvider;
    SizeClass m_sizeClass = SizeClass::regular;
    std::vector<int> m_sectionCounts;
    std::vector<int> m_sectionStarts;
    int m_total = 0;
    std::vector<SectionGeometry> m_sections;
    std::vector<Row> m_rows;
    std::vector<long long> m_fenwick;
    long long m_contentHeight = 0;
    int m_layoutWidth = -1;
    QMargins m_contentInset;
    bool m_sizesToContent = false;

    std::optional<IndexPath> m_pressed;
    QPoint m_pressPosition;
    std::optional<IndexPath> m_hovered;
    std::optional<IndexPath> m_dropTarget;
    ContextMenuProvider m_contextMenuProvider;
    DragProvider m_dragProvider;
    CollectionDropDelegate* m_dropDelegate = nullptr;
    bool m_dropsOnSections = false;

    int m_visibleFirst = -1; // flat rows of the items seen at the last check
    int m_visibleLast = -1;
    int m_prefetchedUpTo = -1;
    bool m_visibilityCheckPending = false;
    bool m_followingEnd = false;
    bool m_keyboardFocus = false; // the focus ring shows only for keyboard use
    QPointer<QLineEdit> m_searchField;
    bool m_currentFollowsSearch = false;
    QString m_shownSearch; // the search field's text (trimmed) when the content was last applied
};

} // namespace platform

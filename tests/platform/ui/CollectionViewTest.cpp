/*
 * Exercises a collection view through diffable data sources: geometry, hit testing, measuring,
 * model signals, following the end of a growing list, and searching by typing. A source is built
 * on a view with a callback that picks the renderer; applying a snapshot lays the items out, and
 * updateVisibleItems then measures and announces those in view. The layout comes from a callback
 * too, so it is filled in before a snapshot is applied. Item values double as test data: they fix
 * the row heights, which lets the tests compute exact rectangles. Sources are declared after the
 * view and renderer they point to, so they are destroyed first.
 */
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/LocalDragData.h"
#include "support/ScrollBarGestures.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace platform;

namespace {

using Source = DiffableDataSource<int, int>;

// Rows whose height depends on the item (item % 3 lines of 20 points), with a switch at the right edge.
struct RowRenderer : CellRenderer<int> {
    mutable int painted = 0;
    int switchClicks = 0;
    void paint(QPainter&, const CellContext&, const int&) const override { ++painted; }
    // Items 0, 1 and 2 give 20, 40 and 60, then the cycle repeats. In a second section the cycle
    // is shifted: 1000000 % 3 is 1, so its first item is 40 high.
    int heightForWidth(int, const int& item) const override { return 20 * (1 + item % 3); }
    // The position is relative to the cell, and its rightmost 40 points act as the switch.
    // Returning true tells the view that the cell used the click, so the item is not selected;
    // false lets the selection go on.
    bool click(const CellContext& cell, const QPoint& position, const int&) override {
        if (position.x() < cell.rect.width() - 40)
            return false;
        ++switchClicks;
        return true;
    }
};

// Identifiers must be unique in the whole snapshot, not just in a section, so each section starts
// its own million: numbers(10, 2) holds 0 to 9 and 1000000 to 1000009.
DiffableSnapshot<int, int> numbers(int count, int sections = 1) {
    DiffableSnapshot<int, int> snapshot;
    for (int section = 0; section < sections; ++section) {
        snapshot.appendSections({section});
        std::vector<int> items;
        for (int index = 0; index < count; ++index)
            items.push_back(section * 1000000 + index);
        snapshot.appendItems(items, section);
    }
    return snapshot;
}

class CollectionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(420, 300);
        // Returns the member as it is at the time of the call, so a test sets its layout fields
        // before it applies a snapshot.
        view.setCollectionLayout([this](int, const LayoutEnvironment& environment) {
            seenWidth = environment.containerWidth;
            return layout;
        });
        source = std::make_unique<Source>(&view, [this](const IndexPath&, const int&) { return &renderer; });
    }

    // The order matters: the source is destroyed first, while the view it feeds and the renderer
    // its callback points to still exist.
    CollectionView view;
    RowRenderer renderer;
    CollectionLayoutSection layout;
    double seenWidth = 0;
    std::unique_ptr<Source> source;
};

} // namespace

TEST_F(CollectionViewTest, GridRowsColumnsSpacingAndHitTesting) {
    layout.columns = 3;
    layout.itemHeight = 100;
    layout.interItemSpacing = 10;
    layout.interGroupSpacing = 20;
    layout.contentInsets = QMargins(20, 20, 20, 20);
    source->apply(numbers(7));
    EXPECT_EQ(seenWidth, view.viewport()->width());
    // Two insets of 20 and two gaps of 10 come off before the width is split in three: a viewport
    // of 420 would give cells of 120.
    const int itemWidth = (view.viewport()->width() - 40 - 20) / 3;
    EXPECT_EQ(view.rectForItem({0, 0}), QRect(20, 20, itemWidth, 100));
    // Item 4 is in the second row and second column. Its top is 20 + 100 + 20 = 140, and the third
    // row follows another 120 below, at 260.
    EXPECT_EQ(view.rectForItem({0, 4}), QRect(20 + itemWidth + 10, 140, itemWidth, 100));
    EXPECT_EQ(view.rectForItem({0, 6}).top(), 260);
    EXPECT_EQ(view.contentHeight(), 20 + 3 * 100 + 2 * 20 + 20);
    EXPECT_EQ(view.indexPathForItem(QPoint(25, 25)), (IndexPath{0, 0}));
    // The first row ends at 120 and the second starts at 140, so 125 falls in the gap.
    EXPECT_FALSE(view.indexPathForItem(QPoint(25, 125)).has_value());                // between two rows
    EXPECT_FALSE(view.indexPathForItem(QPoint(20 + itemWidth + 5, 25)).has_value()); // between two columns
    // Seven items fill only the first column of the third row; this point is where the third
    // column would be.
    EXPECT_FALSE(view.indexPathForItem(QPoint(25 + 2 * (itemWidth + 10), 265)).has_value()); // no 9th item
}

TEST_F(CollectionViewTest, EstimatedRowsAreMeasuredWhenTheyComeIntoView) {
    layout.itemHeight = 50;
    layout.estimatedHeight = true;
    source->apply(numbers(1000));
    // Nothing has been measured yet, so each row counts with its estimate of 50.
    EXPECT_EQ(view.contentHeight(), 50 * 1000);
    view.show();
    // Called directly, so the test does not depend on when a paint or a timer would do it.
    view.updateVisibleItems();
    EXPECT_EQ(view.rectForItem({0, 0}).height(), 20);
    EXPECT_EQ(view.rectForItem({0, 1}).height(), 40);
    EXPECT_EQ(view.rectForItem({0, 2}).top(), 60);
    // However many rows were measured from the top, their real heights add up to less than 50
    // each: 20, 60 and 120 after one, two and three rows, against 50, 100 and 150.
    EXPECT_LT(view.contentHeight(), 50 * 1000);
    EXPECT_EQ(view.rectForItem({0, 999}).height(), 50); // far away: still the estimate
}

TEST_F(CollectionViewTest, TapsClicksAndTheItemsComingIntoView) {
    layout.itemHeight = 40;
    source->apply(numbers(100));
    std::vector<IndexPath> selected;
    std::vector<IndexPath> displayed;
    std::vector<IndexPath> prefetched;
    // The connections end with this test's lists, before the fixture's view goes.
    QObject listening;
    QObject::connect(&view, &CollectionView::didSelectItem, &listening,
                     [&](const IndexPath& path) { selected.push_back(path); });
    QObject::connect(&view, &CollectionView::willDisplayItem, &listening,
                     [&](const IndexPath& path) { displayed.push_back(path); });
    QObject::connect(&view, &CollectionView::prefetchItems, &listening,
                     [&](const std::vector<IndexPath>& paths) {
                         prefetched.insert(prefetched.end(), paths.begin(), paths.end());
                     });
    view.show();
    view.updateVisibleItems();
    const int visible = static_cast<int>(displayed.size());
    // Rounds up, since a row that is partly in view is displayed as well: a viewport of 300 holds
    // seven and a half rows, so eight are announced.
    EXPECT_EQ(visible, (view.viewport()->height() + 39) / 40);
    EXPECT_EQ(displayed.front(), (IndexPath{0, 0}));
    ASSERT_FALSE(prefetched.empty());
    // Prefetching starts with the first row below those displayed, without a gap or an overlap.
    EXPECT_EQ(prefetched.front(), (IndexPath{0, visible}));

    view.tapItem({0, 3}, QPoint(10, 10));
    view.tapItem({0, 4}, QPoint(view.rectForItem({0, 4}).width() - 5, 10)); // the cell's own switch
    // Only the tap on row 3 selects. The one on row 4 lands 5 points from the right edge, inside
    // the switch, and is used up there.
    EXPECT_EQ(selected, (std::vector<IndexPath>{IndexPath{0, 3}}));
    EXPECT_EQ(renderer.switchClicks, 1);

    displayed.clear();
    view.scrollToItem({0, 99}, QAbstractItemView::PositionAtBottom);
    view.updateVisibleItems();
    ASSERT_FALSE(displayed.empty());
    EXPECT_EQ(displayed.back(), (IndexPath{0, 99}));

    // A page appended at the end keeps what was already displayed and shows only the new items.
    displayed.clear();
    auto next = source->snapshot();
    // With no section named, the items go to the last one, here the only one.
    next.appendItems({1000, 1001});
    source->apply(next);
    view.scrollToItem({0, 101}, QAbstractItemView::PositionAtBottom);
    view.updateVisibleItems();
    // The scroll moves down by two rows, so the rest of the screen was in view before. Those rows
    // must not be announced a second time after the apply.
    EXPECT_EQ(displayed, (std::vector<IndexPath>{{0, 100}, {0, 101}}));
}

TEST_F(CollectionViewTest, TheItemModelFollowsAppendsAndDeletesRowByRow) {
    layout.itemHeight = 30;
    source->apply(numbers(10, 2));
    QAbstractItemModel* model = view.model();
    // The model is flat: the rows of both sections follow each other, with none for the sections
    // themselves.
    EXPECT_EQ(model->rowCount(), 20);
    int inserted = 0, removed = 0, resets = 0;
    // The connections end with these counts: the fixture's source resets the model when it goes.
    QObject listening;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &listening,
                     [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &listening,
                     [&](const QModelIndex&, int first, int last) { removed += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::modelReset, &listening, [&] { ++resets; });
    auto next = source->snapshot();
    // These go to the end of section 0, as rows 10 and 11, and push the first row of section 1
    // from 10 to 12.
    next.appendItems({42, 43}, 0);
    source->apply(next);
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(view.flatRow({1, 0}), 12);
    EXPECT_EQ(view.indexPathForRow(11), (IndexPath{0, 11}));
    // The two items are in different sections and not adjacent, so no single range covers them.
    // The handler adds up the ranges, which makes the count independent of how they are reported.
    next.deleteItems({0, 1000001});
    source->apply(next);
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(resets, 0);
    // A move is told as a reset, not as row changes. The count of rows stays at 20: 20 + 2 - 2.
    next.moveItemBefore(42, 2);
    source->apply(next);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model->rowCount(), 20);
}

TEST_F(CollectionViewTest, SizesToContentAndContextMenus) {
    layout.itemHeight = 44;
    view.setSizesToContent(true);
    source->apply(numbers(3));
    // Three rows of 44 make 132, and the frame is added at the top and the bottom.
    EXPECT_EQ(view.sizeHint().height(), 132 + 2 * view.frameWidth());
    view.setContextMenuProvider([](const IndexPath& path) {
        auto menu = std::make_shared<Menu>(QStringLiteral("Item"));
        // The action carries the item's number, so finding "2" below shows that the provider was
        // given the path that was asked for.
        menu->append(MenuAction::make(QString::number(path.item), {}, {}));
        return menu;
    });
    auto menu = view.contextMenu({0, 2});
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->findAction(QStringLiteral("2")), nullptr);
}

TEST_F(CollectionViewTest, StackedColumnsAndSectionHeaders) {
    // Items 0..4 measure 20, 40, 60, 20, 40; two in the first column, three in the second.
    layout.columns = 2;
    layout.itemHeight = 50;
    layout.estimatedHeight = true;
    layout.interItemSpacing = 10;
    layout.interGroupSpacing = 8;
    layout.contentInsets = QMargins(20, 4, 20, 12);
    layout.headerHeight = 30;
    layout.headerSpacing = 6;
    // Assigns items to columns by count, in order: 0 and 1 go to the first column, 2, 3 and 4 to
    // the second.
    layout.columnItemCounts = {2, 3};
    std::vector<int> painted;
    source->setHeaderProvider(
        [&](QPainter&, const QRect&, const QPalette&, const int& section) { painted.push_back(section); });
    source->apply(numbers(5, 2));
    // Until measured every item has the estimate: the taller column has three of them.
    EXPECT_EQ(view.contentHeight(), 2 * (4 + 30 + 6 + 3 * 50 + 2 * 8 + 12));
    view.show();
    view.updateVisibleItems();
    const int itemWidth = (view.viewport()->width() - 40 - 10) / 2;
    // Where the first item of a section starts, counted from the section's top: inset, header and
    // header spacing, 40 together.
    const int cells = 4 + 30 + 6;
    EXPECT_EQ(view.rectForHeader(0), QRect(20, 4, view.viewport()->width() - 40, 30));
    EXPECT_EQ(view.rectForItem({0, 0}), QRect(20, cells, itemWidth, 20));
    // Item 0 is 20 high and the gap is 8, hence 28. Stacked items follow the one above in their
    // own column, not a common row: item 4 starts 96 below the first cell, after 60, 8, 20 and 8.
    EXPECT_EQ(view.rectForItem({0, 1}), QRect(20, cells + 28, itemWidth, 40));
    EXPECT_EQ(view.rectForItem({0, 2}), QRect(30 + itemWidth, cells, itemWidth, 60));
    EXPECT_EQ(view.rectForItem({0, 4}), QRect(30 + itemWidth, cells + 60 + 8 + 20 + 8, itemWidth, 40));
    // The taller column is the second, with 136, so a section takes 40 + 136 + 12 = 188. The first
    // column ends after 68.
    const int sectionHeight = cells + (60 + 20 + 40 + 2 * 8) + 12;
    EXPECT_EQ(view.rectForHeader(1).top(), sectionHeight + 4);
    EXPECT_EQ(view.rectForItem({1, 0}).top(), sectionHeight + cells);
    // Renders the viewport at once, which is what makes the header provider run.
    view.viewport()->grab();
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.front(), 0);

    // Hit testing finds the stacked items; the header and the gaps hold none, unless drops go to sections.
    EXPECT_EQ(view.indexPathForItem(QPoint(35 + itemWidth, cells + 100)), (IndexPath{0, 4}));
    EXPECT_EQ(view.indexPathForItem(QPoint(25, cells + 30)), (IndexPath{0, 1}));
    EXPECT_FALSE(view.indexPathForItem(QPoint(25, cells + 80)).has_value()); // below the short column
    EXPECT_FALSE(view.indexPathForItem(QPoint(25, 10)).has_value());         // the header
    EXPECT_FALSE(view.dropDestination(QPoint(25, 10)).has_value());
    view.setDropsOnSections(true);
    // A drop that hits no item but lies within a section goes to that section's first place. Below
    // the content there is no section, so it is still refused.
    EXPECT_EQ(view.dropDestination(QPoint(25, 10)), (IndexPath{0, 0}));
    EXPECT_EQ(view.dropDestination(QPoint(25, cells + 80)), (IndexPath{0, 0}));
    EXPECT_EQ(view.dropDestination(QPoint(25, sectionHeight + 10)), (IndexPath{1, 0}));
    EXPECT_FALSE(view.dropDestination(QPoint(25, view.contentHeight() + 5)).has_value());
}

// Pages appended to the end of the last section are laid out after the rows already there: the same
// places and content height as the whole list laid out at once, with the row they complete measured anew.
TEST(CollectionViewAppends, PagesAppendedLayOutAsTheWholeListDoes) {
    struct Case {
        const char* name;
        CollectionLayoutSection layout;
        int sections;
    };
    // The header spacing is set only together with a header, so a layout without one has neither.
    auto section = [](int columns, bool estimated, int header) {
        CollectionLayoutSection layout;
        layout.columns = columns;
        layout.itemHeight = 50;
        layout.estimatedHeight = estimated;
        layout.interItemSpacing = 6;
        layout.interGroupSpacing = 10;
        layout.contentInsets = QMargins(12, 14, 12, 18);
        layout.headerHeight = header;
        layout.headerSpacing = header ? 4 : 0;
        return layout;
    };
    const std::vector<Case> cases = {
        {"one column", section(1, false, 0), 1},
        {"three columns under a header", section(3, false, 24), 1},
        {"three columns measured as they show", section(3, true, 0), 1},
        {"the last of two sections", section(2, true, 24), 2},
    };
    // Not a multiple of two or three, so the last row stays incomplete in the layouts with several
    // columns.
    constexpr int total = 23;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        RowRenderer renderer;
        auto provider = [&](const IndexPath&, const int&) { return &renderer; };
        CollectionView grown;
        CollectionView whole;
        for (CollectionView* view : {&grown, &whole}) {
            view->setCollectionLayout([&test](int, const LayoutEnvironment&) { return test.layout; });
            view->resize(420, 300);
            view->show();
        }
        // Declared after the views, so that the sources go first.
        Source grownSource(&grown, provider);
        Source wholeSource(&whole, provider);
        const int last = test.sections - 1;
        auto snapshot = numbers(total, test.sections);
        wholeSource.apply(snapshot);
        std::vector<int> tail = snapshot.itemIdentifiers(last);
        // Leaves a single item in the last section; earlier sections stay complete, so what grows
        // is always the end of the list.
        snapshot.deleteItems(std::vector<int>(tail.begin() + 1, tail.end()));
        grownSource.apply(snapshot);
        grown.updateVisibleItems();
        // Pages of one, two, four... items, each shown before the next comes.
        for (std::size_t from = 1, size = 1; from < tail.size(); from += size, size *= 2) {
            // Cut off at the end of the list: the pages start at 1, 2, 4, 8 and 16, and the last
            // one brings seven items instead of sixteen. With three columns each of these starts
            // in the middle of a row, so the append has to lay out again a row that already had
            // its place.
            const std::size_t to = std::min(tail.size(), from + size);
            grownSource.appendItems(
                std::vector<int>(tail.begin() + qsizetype(from), tail.begin() + qsizetype(to)), last);
            grown.updateVisibleItems();
        }
        whole.updateVisibleItems();
        // Asserted because the rectangles below are compared item by item in both views.
        ASSERT_EQ(grown.totalItemCount(), whole.totalItemCount());
        EXPECT_EQ(grown.model()->rowCount(), whole.totalItemCount());
        EXPECT_EQ(grown.contentHeight(), whole.contentHeight());
        for (int sectionIndex = 0; sectionIndex < test.sections; ++sectionIndex) {
            EXPECT_EQ(grown.rectForHeader(sectionIndex), whole.rectForHeader(sectionIndex));
            for (int item = 0; item < total; ++item)
                EXPECT_EQ(grown.rectForItem({sectionIndex, item}), whole.rectForItem({sectionIndex, item}))
                    << "item " << sectionIndex << "." << item;
        }
        // The bottom inset is 18, so 30 above the end of the content lies 12 inside the last row,
        // and 20 is past the left inset of 12.
        EXPECT_EQ(grown.indexPathForItem(QPoint(20, grown.contentHeight() - 30)),
                  whole.indexPathForItem(QPoint(20, whole.contentHeight() - 30)));
    }
}

namespace {

// A shown list of 100 rows of 40 points, seven to a screen, that grows by pages as a book list does.
struct GrowingList {
    // The source is given the address of this view and its callback captures this, so a
    // GrowingList must stay where it was built.
    CollectionView view;
    RowRenderer renderer;
    Source source{&view, [this](const IndexPath&, const int&) { return &renderer; }};
    // The first identifier the constructor does not use. Pages take it from here, so the first one
    // brings 100 to 129 and no identifier comes twice.
    int next = 100;
    int followingChanges = 0;

    GrowingList() {
        view.setCollectionLayout([](int, const LayoutEnvironment&) {
            CollectionLayoutSection layout;
            layout.itemHeight = 40;
            layout.contentInsets = QMargins(0, 8, 0, 8);
            return layout;
        });
        source.apply(numbers(100));
        view.resize(420, 300);
        view.show();
        view.updateVisibleItems();
        // Connected after the list is filled and shown, so the count holds only what the gestures
        // and pages of a test cause.
        QObject::connect(&view, &CollectionView::followingEndChanged, [this] { ++followingChanges; });
    }
    // The autoRepeat flag marks a press as coming from a key held down, which tells Page Down held
    // from Page Down pressed once.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(&view, &press);
    }
    // A delta of 120 is one notch of the wheel: positive scrolls up, negative down.
    void wheel(int delta) {
        const QPointF at(20, 20);
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    }
    QScrollBar* bar() { return view.verticalScrollBar(); }
    // The next page, as the list's paging appends it.
    void appendPage() {
        std::vector<int> page;
        for (int index = 0; index < 30; ++index)
            page.push_back(next++);
        source.appendItems(page, 0);
        view.updateVisibleItems();
    }
    int lastRow() const { return view.totalItemCount() - 1; }
    bool inView(int row) const { return view.viewport()->rect().intersects(view.rectForItem({0, row})); }
    // Both parts are needed: a scroll range that had not grown with an appended page would still
    // have its value at the maximum, with the last row out of view.
    bool atEnd() { return bar()->value() == bar()->maximum() && inView(lastRow()); }
    // The list has one section, so the model row is also the item's index; -1 stands for no
    // current item.
    int currentRow() const { return view.currentIndex().isValid() ? view.currentIndex().row() : -1; }
};

} // namespace

// End, Page Down held and the scroll bar taken to the bottom make the list follow its end: each page
// appended later brings its last row into view (and makes it current when the keyboard went there).
TEST(CollectionViewEnd, TheUsersWayToTheEndIsFollowedAsPagesCome) {
    // The field currentFollows is set for the keyboard gestures. The scroll bar's do not move the
    // current item, so for them it is not checked.
    struct Case {
        const char* name;
        std::function<void(GrowingList&)> gesture;
        bool currentFollows;
    };
    const std::vector<Case> cases = {
        {"End", [](GrowingList& list) { list.key(Qt::Key_End); }, true},
        {"Ctrl+End", [](GrowingList& list) { list.key(Qt::Key_End, Qt::ControlModifier); }, true},
        {"Page Down held",
         [](GrowingList& list) {
             list.key(Qt::Key_PageDown);
             // Stops at the last row; the limit of 100 keeps a list that does not advance from
             // hanging the test.
             for (int press = 0; press < 100 && list.currentRow() < list.lastRow(); ++press)
                 list.key(Qt::Key_PageDown, Qt::NoModifier, true);
             list.key(Qt::Key_PageDown, Qt::NoModifier, true); // held on at the end
         },
         true},
        {"the thumb dragged to the bottom",
         [](GrowingList& list) { testsupport::dragThumbToBottom(*list.bar()); }, false},
        {"the groove pressed at its bottom",
         [](GrowingList& list) { testsupport::clickGrooveBottom(*list.bar()); }, false},
        {"the bar's Bottom",
         [](GrowingList& list) { list.bar()->triggerAction(QAbstractSlider::SliderToMaximum); }, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        GrowingList list;
        test.gesture(list);
        EXPECT_TRUE(list.view.isFollowingEnd());
        // One change, however many key presses the gesture took.
        EXPECT_EQ(list.followingChanges, 1);
        EXPECT_TRUE(list.atEnd());
        // Two pages, because following must outlast the first append and not be used up by it.
        for (int page = 0; page < 2; ++page) {
            list.appendPage();
            EXPECT_TRUE(list.atEnd()) << "page " << page;
            if (test.currentFollows) {
                EXPECT_EQ(list.currentRow(), list.lastRow());
            }
        }
    }
}

// Only a way to the end follows it: the same bottom reached otherwise stays where it is as pages come, and
// scrolling up, hiding the list or stopping it lets go of the end.
TEST(CollectionViewEnd, OtherWaysDownAndEveryWayUpLeaveTheEnd) {
    // With fromEnd set the list already follows its end and the gesture has to let go of it;
    // otherwise the gesture must not start following at all.
    struct Case {
        const char* name;
        bool fromEnd; // End pressed first
        std::function<void(GrowingList&)> gesture;
    };
    const std::vector<Case> cases = {
        {"Page Down pressed once onto the last row", false,
         [](GrowingList& list) {
             // Row 96 is less than a page from the end, so a single press lands on row 99. The
             // press is not a repeated one, which is why it does not count as held.
             list.view.selectionModel()->setCurrentIndex(list.view.model()->index(96, 0),
                                                         QItemSelectionModel::NoUpdate);
             list.key(Qt::Key_PageDown);
             // A failed assertion here leaves only the lambda, not the test, so the checks after
             // the gesture still run.
             ASSERT_EQ(list.currentRow(), list.lastRow());
         }},
        {"the wheel down to the bottom", false,
         [](GrowingList& list) {
             // The turns are limited, so a bar that never reaches its maximum fails the assertion
             // below instead of looping forever.
             for (int turn = 0; turn < 500 && list.bar()->value() < list.bar()->maximum(); ++turn)
                 list.wheel(-120);
             ASSERT_TRUE(list.atEnd());
         }},
        {"the groove clicked page by page to the bottom", false,
         [](GrowingList& list) {
             for (int step = 0; step < 500 && list.bar()->value() < list.bar()->maximum(); ++step)
                 list.bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
             ASSERT_TRUE(list.atEnd());
         }},
        {"scrolled there by the program", false,
         [](GrowingList& list) {
             list.view.scrollToItem({0, 99}, QAbstractItemView::PositionAtBottom);
         }},
        {"Home", true, [](GrowingList& list) { list.key(Qt::Key_Home); }},
        {"Page Up", true, [](GrowingList& list) { list.key(Qt::Key_PageUp); }},
        {"Up", true, [](GrowingList& list) { list.key(Qt::Key_Up); }},
        {"the wheel up", true, [](GrowingList& list) { list.wheel(120); }},
        {"the thumb dragged up", true, [](GrowingList& list) { testsupport::dragThumbUp(*list.bar()); }},
        {"the list hidden", true, [](GrowingList& list) { list.view.hide(); }},
        {"stopped", true, [](GrowingList& list) { list.view.stopFollowingEnd(); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        GrowingList list;
        if (test.fromEnd) {
            list.key(Qt::Key_End);
            ASSERT_TRUE(list.view.isFollowingEnd());
        }
        test.gesture(list);
        EXPECT_FALSE(list.view.isFollowingEnd());
        // Starting and letting go make two changes. A gesture that never leads to following makes
        // none, not even a short on and off.
        EXPECT_EQ(list.followingChanges, test.fromEnd ? 2 : 0);
        const int offset = list.bar()->value();
        list.appendPage();
        // Matters for the hidden list: coming back into view must not take up following again. For
        // the other rows the list is already shown.
        list.view.show();
        EXPECT_EQ(list.bar()->value(), offset);
        EXPECT_FALSE(list.inView(list.lastRow()));
    }
    // Home goes back to the top of the list, its first row in view.
    GrowingList list;
    list.key(Qt::Key_End);
    list.appendPage();
    list.key(Qt::Key_Home);
    // Offset 0, not 8: the top inset comes back into view too, not just the first row.
    EXPECT_EQ(list.bar()->value(), 0);
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_TRUE(list.inView(0));
}

namespace {

// Rows of names, which the item view's jump to a typed name reads.
struct NameRenderer : CellRenderer<QString> {
    void paint(QPainter&, const CellContext&, const QString&) const override {}
    QString accessibleText(const QString& name) const override { return name; }
};

// A list of names under a search field (or without one) in a window of its own, narrowed as a pick list's
// presenter narrows it: by the names holding the text, at once, or when the test says so (a search whose
// results are on their way).
struct SearchedList {
    // Chosen for the searches below: "o" finds Bravo, Charlie Brown and Echo Park, "b" finds Bravo
    // and Charlie Brown, and "zz" finds nothing.
    const std::vector<QString> names = {u"Alpha Centauri"_qs, u"Bravo"_qs, u"Charlie Brown"_qs, u"Delta"_qs,
                                        u"Echo Park"_qs};
    QWidget window;
    // The window is the parent of the field and the list and deletes them. It is declared before
    // the source, so it goes after it and the source never outlives its view.
    QLineEdit* field = new QLineEdit(&window);
    CollectionView* list = new CollectionView(&window);
    NameRenderer renderer;
    DiffableDataSource<int, QString> source{list,
                                            [this](const IndexPath&, const QString&) { return &renderer; }};
    std::vector<QString> tapped;
    bool deferred = false;

    explicit SearchedList(bool withField) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(list);
        field->setVisible(withField);
        list->setCollectionLayout([](int, const LayoutEnvironment&) {
            CollectionLayoutSection section;
            section.itemHeight = 30;
            return section;
        });
        // This is the struct's own show(), which applies the first snapshot; the window itself is
        // shown further down.
        show();
        if (withField)
            list->setSearchField(field);
        // Emitted only for edits by the user, not for setText. With deferred set the list keeps
        // its old rows until the test calls show().
        QObject::connect(field, &QLineEdit::textEdited, [this] {
            if (!deferred)
                show();
        });
        QObject::connect(list, &CollectionView::didSelectItem,
                         [this](const IndexPath& path) { tapped.push_back(*source.itemIdentifier(path)); });
        window.resize(300, 400);
        window.show();
        // Widgets get the keyboard focus only in the active window, and the tests depend on
        // setFocus and hasFocus.
        QApplication::setActiveWindow(&window);
    }
    // Shows the names that hold the field's text.
    void show() {
        // An empty field matches every name, so the whole list comes back; a text that matches
        // none leaves the section without items.
        DiffableSnapshot<int, QString> snapshot;
        snapshot.appendSections({0});
        std::vector<QString> shown;
        for (const QString& name : names)
            if (name.contains(field->text(), Qt::CaseInsensitive))
                shown.push_back(name);
        snapshot.appendItems(shown, 0);
        source.apply(snapshot);
    }
    // Without a current item this is a null string, which compares equal to the empty ones
    // expected in the cases.
    QString current() const {
        auto path = list->indexPath(list->currentIndex());
        return path ? *source.itemIdentifier(*path) : QString();
    }
};

} // namespace

// Keys typed on a list, or in its search field: what the field holds, which item is current and which were
// tapped. Without a search field the item view's own keys hold.
TEST(CollectionViewSearchField, TypingSearchesAndOnlyReturnChooses) {
    // Names in braces within keys stand for special keys, the rest is typed as text. The other
    // fields are what must hold once all the keys have been typed.
    struct Case {
        const char* name;
        bool withField;
        bool startInField;
        QString keys;
        QString field;
        QString current;
        std::vector<QString> tapped;
    };
    // In the row with "o", Bravo becomes current as the first result, Down goes to Charlie Brown
    // and Return taps it. In an empty field nothing is current, so the first Down lands on Alpha
    // Centauri, the second on Bravo, and Up goes back.
    const std::vector<Case> cases = {
        {"without a field a letter jumps and a space taps",
         false,
         false,
         u"d "_qs,
         u""_qs,
         u"Delta"_qs,
         {u"Delta"_qs}},
        {"letters and a space typed on the list search",
         true,
         false,
         u"Charlie B"_qs,
         u"Charlie B"_qs,
         u"Charlie Brown"_qs,
         {}},
        {"a space typed on the list chooses nothing", true, false, u" "_qs, u" "_qs, u""_qs, {}},
        {"Return chooses the first result",
         true,
         false,
         u"charlie b{Return}"_qs,
         u"charlie b"_qs,
         u"Charlie Brown"_qs,
         {u"Charlie Brown"_qs}},
        {"the arrows in the field move from the first result",
         true,
         true,
         u"o{Down}{Return}"_qs,
         u"o"_qs,
         u"Charlie Brown"_qs,
         {u"Charlie Brown"_qs}},
        {"the arrows in an empty field start at the top",
         true,
         true,
         u"{Down}{Down}{Up}{Enter}"_qs,
         u""_qs,
         u"Alpha Centauri"_qs,
         {u"Alpha Centauri"_qs}},
        {"Return without a current item chooses nothing", true, true, u"{Return}"_qs, u""_qs, u""_qs, {}},
        {"a search that finds nothing chooses nothing", true, true, u"zz{Return}"_qs, u"zz"_qs, u""_qs, {}},
        {"an emptied field leaves no item current",
         true,
         true,
         u"b{Backspace}{Return}"_qs,
         u""_qs,
         u""_qs,
         {}},
        {"the arrows on the list move as usual",
         true,
         false,
         u"{Down}{Down}{Return}"_qs,
         u""_qs,
         u"Bravo"_qs,
         {u"Bravo"_qs}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SearchedList list(test.withField);
        if (test.startInField)
            list.field->setFocus();
        else
            list.list->setFocus();
        // Lets queued work settle, so the keys meet the focus and the list in their final state.
        testsupport::drainMainQueue();
        // Checked only with a search field: a plain item view may make an item current by itself
        // when it gets the focus.
        if (test.withField) {
            EXPECT_EQ(list.current(), QString()) << "no item is current before the keys";
        }
        ASSERT_TRUE(testsupport::typeKeys(test.keys));
        EXPECT_EQ(list.field->text(), test.field);
        EXPECT_EQ(list.current(), test.current);
        EXPECT_EQ(list.tapped, test.tapped);
        // Holds for rows that start on the list as well: typing there moves the focus to the
        // field. Rows that end with an empty field are left out, since arrow keys alone keep the
        // focus on the list.
        if (test.withField && !test.field.isEmpty()) {
            EXPECT_TRUE(list.field->hasFocus()) << "the field took the keyboard";
        }
    }
}

// Until the list shows what the new text finds, Return chooses nothing of the last search; composed text
// typed on the list goes to the field too.
TEST(CollectionViewSearchField, ResultsOnTheirWayAndComposedText) {
    SearchedList list(true);
    list.deferred = true;
    list.field->setFocus();
    // The field now says "delta" while the list still shows all the names, so Return has no result
    // of this text to choose.
    ASSERT_TRUE(testsupport::typeKeys(u"delta{Return}"_qs));
    EXPECT_EQ(list.current(), QString());
    EXPECT_TRUE(list.tapped.empty());
    list.show();
    EXPECT_EQ(list.current(), u"Delta"_qs);
    list.show(); // the same results again keep the first current
    ASSERT_TRUE(testsupport::typeKeys(u"{Return}"_qs));
    // Exactly one tap: the Return pressed too early was dropped, not kept until the results came.
    EXPECT_EQ(list.tapped, std::vector<QString>{u"Delta"_qs});

    SearchedList composing(true);
    composing.list->setFocus();
    QInputMethodEvent composed(QString(), {});
    // A commit string is finished text from an input method, with no key press behind it, so
    // forwarding key events alone would not carry it to the field.
    composed.setCommitString(u"é"_qs);
    QApplication::sendEvent(composing.list, &composed);
    EXPECT_EQ(composing.field->text(), u"é"_qs);
    EXPECT_TRUE(composing.field->hasFocus());
}

TEST(LocalDragData, CarriesAValueOfThisProcess) {
    LocalDragData data(QStringLiteral("book-1"));
    data.setText(QStringLiteral("book-1"));
    ASSERT_NE(LocalDragData::localObject<QString>(&data), nullptr);
    EXPECT_EQ(*LocalDragData::localObject<QString>(&data), QStringLiteral("book-1"));
    // Asking for another type than the one stored gives null, not a reinterpreted value.
    EXPECT_EQ(LocalDragData::localObject<int>(&data), nullptr);
    // Plain mime data holds no object of this process, so the lookup must end in null for it as
    // well.
    QMimeData outside;
    EXPECT_EQ(LocalDragData::localObject<QString>(&outside), nullptr);
}

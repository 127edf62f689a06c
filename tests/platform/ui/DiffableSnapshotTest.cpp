/*
 * Checks how a snapshot of sections and items keeps identities unique and positions right, how two
 * snapshots are diffed, and how a data source carries the result to a collection view. Snapshot
 * tests edit a value directly and read back identifiers and index paths. Diff tests build two
 * snapshots with a small helper and compare the reported deletes, inserts and moves. Data source
 * tests apply snapshots, or append in place, then check the last changes, the applied count and
 * the view's item count. Completions are counted only after the main queue is drained.
 */
#include "platform/ui/DiffableDataSource.h"
#include "support/TestEnvironment.h"

#include <QString>
#include <gtest/gtest.h>

using namespace platform;

namespace {

using Snapshot = DiffableSnapshot<QString, QString>;

// Items are added to their section by name right after it is appended. Identifiers should be
// unique across the whole content, since a repeated one is dropped and every later position would
// shift.
Snapshot make(const std::vector<std::pair<QString, std::vector<QString>>>& content) {
    Snapshot snapshot;
    for (const auto& [section, items] : content) {
        snapshot.appendSections({section});
        snapshot.appendItems(items, section);
    }
    return snapshot;
}

// Paints nothing, as the tests look only at counts and positions. Each test declares it before the
// data source, so it outlives the provider lambda that hands out its address.
struct TextRenderer : CellRenderer<QString> {
    void paint(QPainter&, const CellContext&, const QString&) const override {}
};

} // namespace

TEST(DiffableSnapshot, DuplicatesByIdentityAreDropped) {
    Snapshot snapshot;
    snapshot.appendSections({"a", "b", "a"});
    snapshot.appendItems({"1", "2", "1"}, "a");
    snapshot.appendItems({"2", "3"}, "b");
    // "3" already lives in "b" and stays there, so only "0" lands before "1". An insert never
    // pulls an existing item over from another section.
    snapshot.insertItemsBefore({"3", "0"}, "1");
    EXPECT_EQ(snapshot.sectionIdentifiers(), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(snapshot.itemIdentifiers("a"), (std::vector<QString>{"0", "1", "2"}));
    EXPECT_EQ(snapshot.itemIdentifiers("b"), (std::vector<QString>{"3"}));
    EXPECT_EQ(snapshot.numberOfItems(), 4);
    EXPECT_EQ(snapshot.indexPathOf("3"), (IndexPath{1, 0}));
    EXPECT_EQ(snapshot.sectionIdentifierContaining("2"), QStringLiteral("a"));

    Snapshot noSections;
    noSections.appendItems({"x"}); // nowhere to go
    EXPECT_EQ(noSections.numberOfItems(), 0);
}

TEST(DiffableSnapshot, EditingOperationsKeepIndexesConsistent) {
    Snapshot snapshot = make({{"a", {"1", "2", "3"}}, {"b", {"4"}}});
    // Leaves "a" with "2", "3" and "b" with "4", "1". The next delete takes "2" and ignores the
    // unknown identifier.
    snapshot.moveItemAfter("1", "4");
    snapshot.deleteItems({"2", "missing"});
    snapshot.insertSectionsBefore({"z"}, "a");
    snapshot.appendItems({"5"}, "z");
    // "z" goes from first to last and takes "5" along, so the order becomes "a", "b", "z" and
    // every section index changes.
    snapshot.moveSectionAfter("z", "b");
    EXPECT_EQ(snapshot.sectionIdentifiers(), (std::vector<QString>{"a", "b", "z"}));
    EXPECT_EQ(snapshot.itemIdentifiers(), (std::vector<QString>{"3", "4", "1", "5"}));
    EXPECT_EQ(snapshot.indexPathOf("1"), (IndexPath{1, 1}));
    EXPECT_EQ(snapshot.indexPathOf("5"), (IndexPath{2, 0}));
    // Deleting a section removes its items too, here "4" and "1". "z" then slides from index 2 to
    // 1, which the path of "5" must follow.
    snapshot.deleteSections({"b"});
    EXPECT_FALSE(snapshot.contains("1"));
    EXPECT_EQ(snapshot.indexPathOf("5"), (IndexPath{1, 0}));
}

TEST(DiffableSnapshot, ItemsThatHashAlikeAreStillToldApart) {
    // Every item in one bucket: the index finds items by their hash and must compare the items themselves.
    struct OneHash {
        std::size_t operator()(const QString&) const { return 7; }
    };
    using Crowded = DiffableSnapshot<QString, QString, ItemHash<QString>, OneHash>;
    Crowded snapshot;
    snapshot.appendSections({"a", "b"});
    snapshot.appendItems({"1", "2", "3"}, "a");
    snapshot.appendItems({"4"}, "b");
    EXPECT_EQ(snapshot.indexPathOf("3"), (IndexPath{0, 2}));
    EXPECT_EQ(snapshot.indexPathOf("4"), (IndexPath{1, 0}));
    EXPECT_FALSE(snapshot.contains("5"));
    // Appended with the index built: the duplicates go, a new one with the same hash stays.
    snapshot.appendItems({"2", "5", "5", "4"}, "b");
    // "2" is held by "a" and "4" by "b" already, and "5" counts once although it was passed twice.
    EXPECT_EQ(snapshot.itemIdentifiers("b"), (std::vector<QString>{"4", "5"}));
    EXPECT_EQ(snapshot.indexPathOf("5"), (IndexPath{1, 1}));
    // Removing the first item shifts those behind it, so "3" goes from position 2 to 1 even with
    // the index already built.
    snapshot.deleteItems({"1"});
    EXPECT_EQ(snapshot.indexPathOf("3"), (IndexPath{0, 1}));

    Crowded copy = snapshot; // without an index until it needs one
    copy.appendItems({"3", "6"}, "a");
    EXPECT_EQ(copy.itemIdentifiers("a"), (std::vector<QString>{"2", "3", "6"}));
    // "3" was a duplicate in the copy, so "6" at the end of "a" is the sole difference.
    const auto changes = diffSnapshots(snapshot, copy);
    EXPECT_EQ(changes.insertedItems, (std::vector<IndexPath>{IndexPath{0, 2}}));
    EXPECT_TRUE(changes.deletedItems.empty());
    EXPECT_TRUE(changes.movedItems.empty());
}

TEST(DiffableSnapshot, DiffReportsInsertsDeletesAndMoves) {
    // Deleted paths refer to the old snapshot and inserted paths to the new one; a move pairs the
    // old path with the new. In "mixed", {0, 1} is therefore "b" when deleted but "d" when
    // inserted.
    struct Case {
        const char* name;
        Snapshot from;
        Snapshot to;
        std::vector<IndexPath> deleted;
        std::vector<IndexPath> inserted;
        std::vector<std::pair<IndexPath, IndexPath>> moved;
    };
    // Items that keep their relative order are not moves: in "move one" only "a" is reported,
    // though "b", "c" and "d" all change position. In "swap" one move is enough, and it is "b"
    // that moves while "a" stays. "across sections" keeps the flat order a, b, c, yet "b" still
    // counts as moved because its section changed.
    const std::vector<Case> cases = {
        {"equal", make({{"s", {"a", "b"}}}), make({{"s", {"a", "b"}}}), {}, {}, {}},
        {"append", make({{"s", {"a"}}}), make({{"s", {"a", "b", "c"}}}), {}, {{0, 1}, {0, 2}}, {}},
        {"insert in front", make({{"s", {"b"}}}), make({{"s", {"a", "b"}}}), {}, {{0, 0}}, {}},
        {"delete", make({{"s", {"a", "b", "c"}}}), make({{"s", {"a", "c"}}}), {{0, 1}}, {}, {}},
        {"move one",
         make({{"s", {"a", "b", "c", "d"}}}),
         make({{"s", {"b", "c", "d", "a"}}}),
         {},
         {},
         {{{0, 0}, {0, 3}}}},
        {"swap", make({{"s", {"a", "b"}}}), make({{"s", {"b", "a"}}}), {}, {}, {{{0, 1}, {0, 0}}}},
        {"across sections",
         make({{"x", {"a", "b"}}, {"y", {"c"}}}),
         make({{"x", {"a"}}, {"y", {"b", "c"}}}),
         {},
         {},
         {{{0, 1}, {1, 0}}}},
        {"mixed",
         make({{"s", {"a", "b", "c"}}}),
         make({{"s", {"c", "d", "a"}}}),
         {{0, 1}},
         {{0, 1}},
         {{{0, 2}, {0, 0}}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const SnapshotChanges changes = diffSnapshots(test.from, test.to);
        EXPECT_EQ(changes.deletedItems, test.deleted);
        EXPECT_EQ(changes.insertedItems, test.inserted);
        EXPECT_EQ(changes.movedItems, test.moved);
    }
}

TEST(DiffableSnapshot, SectionChangesAndFlatRows) {
    const auto from = make({{"x", {"a"}}, {"y", {"b", "c"}}, {"z", {}}});
    const auto to = make({{"y", {"b", "c"}}, {"w", {"d"}}, {"x", {"a"}}});
    const auto changes = diffSnapshots(from, to);
    EXPECT_EQ(changes.deletedSections, std::vector<int>{2});
    EXPECT_EQ(changes.insertedSections, std::vector<int>{1});
    // "y" moving ahead of "x" explains the new order, so "x" is not reported although its index
    // goes from 0 to 2.
    EXPECT_EQ(changes.movedSections, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(changes.insertedRows, std::vector<int>{2}); // "d" after "b" and "c"
    EXPECT_EQ(changes.oldItemCount, 3);
    EXPECT_EQ(changes.newItemCount, 4);
}

TEST(DiffableDataSource, AnEqualSnapshotAppliesNothing) {
    CollectionView view;
    TextRenderer renderer;
    DiffableDataSource<QString, QString> source(&view,
                                                [&](const IndexPath&, const QString&) { return &renderer; });
    source.apply(make({{"s", {"a", "b"}}}));
    EXPECT_EQ(source.appliedChangeCount(), 1);
    EXPECT_EQ(view.totalItemCount(), 2);
    int completions = 0;
    source.apply(make({{"s", {"a", "b"}}}), true, [&] { ++completions; });
    EXPECT_EQ(source.appliedChangeCount(), 1);
    EXPECT_TRUE(source.lastChanges().isEmpty());
    testsupport::drainMainQueue();
    EXPECT_EQ(completions, 1); // the completion runs all the same

    auto reload = source.snapshot();
    // The identifiers stay the same, so only the reload mark makes this snapshot differ from the
    // one shown.
    reload.reloadItems({"b"});
    source.apply(reload);
    EXPECT_EQ(source.appliedChangeCount(), 2);
    EXPECT_EQ(source.lastChanges().reloadedItems, (std::vector<IndexPath>{IndexPath{0, 1}}));
    // The marks are used up by the apply; otherwise the next snapshot taken from the source would
    // reload "b" again.
    EXPECT_TRUE(source.snapshot().reloadedItemIdentifiers().empty());
}

TEST(DiffableDataSource, ItemsAppendedInPlaceReachTheViewAsInsertsAtTheEnd) {
    CollectionView view;
    TextRenderer renderer;
    DiffableDataSource<QString, QString> source(&view,
                                                [&](const IndexPath&, const QString&) { return &renderer; });
    // Nowhere to go before the section is shown.
    source.appendItems({"x"}, "b");
    EXPECT_EQ(view.totalItemCount(), 0);
    EXPECT_TRUE(source.lastChanges().isEmpty());

    source.apply(make({{"a", {"1"}}, {"b", {"2", "3"}}, {"c", {"4"}}}));
    // Taken as a baseline, so the checks below count only what the in-place appends add.
    const int applied = source.appliedChangeCount();
    int completions = 0;
    source.appendItems({"3", "5", "1", "6", "5"}, "b", [&] { ++completions; });
    // "3" is in "b" already, "1" belongs to "a" and the second "5" repeats the first, which leaves
    // "5" and "6".
    EXPECT_EQ(source.snapshot().itemIdentifiers("b"), (std::vector<QString>{"2", "3", "5", "6"}));
    EXPECT_EQ(source.lastChanges().insertedItems, (std::vector<IndexPath>{{1, 2}, {1, 3}}));
    // Flat rows run through all sections: "a" fills row 0 and "b" starts at row 1, so its
    // positions 2 and 3 are rows 3 and 4. "4" in "c" is pushed to row 5.
    EXPECT_EQ(source.lastChanges().insertedRows, (std::vector<int>{3, 4}));
    EXPECT_EQ(source.appliedChangeCount(), applied + 1);
    EXPECT_EQ(view.totalItemCount(), 6);
    EXPECT_EQ(view.indexPathForRow(5), (IndexPath{2, 0}));

    // Only books already shown: nothing changes, and the completion runs all the same.
    source.appendItems({"6", "2"}, "b", [&] { ++completions; });
    EXPECT_TRUE(source.lastChanges().isEmpty());
    EXPECT_EQ(source.appliedChangeCount(), applied + 1);
    testsupport::drainMainQueue();
    EXPECT_EQ(completions, 2);
    // What it holds diffs as any snapshot does.
    auto next = source.snapshot();
    next.deleteItems({"5"});
    source.apply(next);
    EXPECT_EQ(source.lastChanges().deletedItems, (std::vector<IndexPath>{{1, 2}}));
    EXPECT_EQ(view.totalItemCount(), 5);
}

TEST(DiffableDataSource, LargeSnapshotsDiffAndApply) {
    CollectionView view;
    TextRenderer renderer;
    DiffableDataSource<QString, QString> source(&view,
                                                [&](const IndexPath&, const QString&) { return &renderer; });
    std::vector<QString> items;
    items.reserve(100000);
    for (int index = 0; index < 100000; ++index)
        items.push_back(QString::number(index));
    Snapshot snapshot;
    snapshot.appendSections({"books"});
    // No section is named, so the items go into "books", the only one there.
    snapshot.appendItems(items);
    source.apply(snapshot);
    EXPECT_EQ(view.totalItemCount(), 100000);

    auto next = source.snapshot();
    next.deleteItems({"5"});
    // One item jumps over all the others, which must come out as a single move and not as a shift
    // of every row.
    next.moveItemBefore("99999", "0");
    next.appendItems({"new"});
    source.apply(next);
    const auto& changes = source.lastChanges();
    EXPECT_EQ(changes.deletedItems, (std::vector<IndexPath>{IndexPath{0, 5}}));
    // One delete and one append cancel out, so the count stays at 100000 and "new" takes the last
    // position, 99999.
    EXPECT_EQ(changes.insertedItems, (std::vector<IndexPath>{IndexPath{0, 99999}}));
    // Stops the test here on a mismatch, because the next line reads the first element.
    ASSERT_EQ(changes.movedItems.size(), 1u);
    EXPECT_EQ(changes.movedItems[0].second, (IndexPath{0, 0}));
    EXPECT_EQ(view.totalItemCount(), 100000);
    EXPECT_EQ(*source.itemIdentifier({0, 0}), QStringLiteral("99999"));
}

// Speed of the collection view with large libraries: applying and diffing snapshots of 100,000 items,
// appending a page to them, and laying out and painting a screenful.

#include "platform/ui/DiffableDataSource.h"

#include <QApplication>
#include <QPainter>
#include <QString>
#include <benchmark/benchmark.h>

namespace {

using Snapshot = platform::DiffableSnapshot<int, QString>;

struct Row : platform::CellRenderer<QString> {
    void paint(QPainter& painter, const platform::CellContext& cell, const QString& item) const override {
        painter.drawText(cell.rect, Qt::AlignVCenter, item);
    }
    // The height follows the length of the text and ignores the width, so rows differ: "book-7" (6
    // characters) gives 40, "book-10" gives 50 and "book-100" gives 60.
    int heightForWidth(int, const QString& item) const override { return 40 + (item.size() % 3) * 10; }
};

Snapshot library(int count, int offset = 0) {
    std::vector<QString> items;
    items.reserve(count);
    for (int index = 0; index < count; ++index)
        items.push_back(QStringLiteral("book-%1").arg(index + offset));
    Snapshot snapshot;
    // The section has to exist before the items, since appendItems names no section to put them
    // in.
    snapshot.appendSections({0});
    snapshot.appendItems(items);
    return snapshot;
}

void BM_ApplyLargeSnapshot(benchmark::State& state) {
    const Snapshot snapshot = library(static_cast<int>(state.range(0)));
    // The provider returns the address of this one Row for every item, so it is declared before
    // the source and outlives it.
    Row row;
    for (auto _ : state) {
        // A new view and source in each round make every apply start from empty; building and
        // destroying them is part of the measured time.
        platform::CollectionView view;
        view.resize(800, 600);
        platform::DiffableDataSource<int, QString> source(
            &view, [&](const platform::IndexPath&, const QString&) { return &row; });
        source.apply(snapshot);
        // Asking for the height brings any layout it needs into the timing.
        benchmark::DoNotOptimize(view.contentHeight());
    }
}
BENCHMARK(BM_ApplyLargeSnapshot)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ApplyEqualSnapshot(benchmark::State& state) {
    platform::CollectionView view;
    Row row;
    platform::DiffableDataSource<int, QString> source(
        &view, [&](const platform::IndexPath&, const QString&) { return &row; });
    const Snapshot snapshot = library(100000);
    // This untimed apply fills the view, so the timed ones only compare the snapshot with an equal
    // one.
    source.apply(snapshot);
    for (auto _ : state)
        source.apply(snapshot);
}
BENCHMARK(BM_ApplyEqualSnapshot)->Unit(benchmark::kMillisecond);

void BM_AppendPage(benchmark::State& state) {
    platform::CollectionView view;
    Row row;
    platform::DiffableDataSource<int, QString> source(
        &view, [&](const platform::IndexPath&, const QString&) { return &row; });
    source.apply(library(100000));
    // Numbering goes on after the last item, book-99999, so a page never repeats an identifier;
    // the list keeps growing by 50 items a round.
    int next = 100000;
    for (auto _ : state) {
        auto snapshot = source.snapshot();
        std::vector<QString> page;
        for (int index = 0; index < 50; ++index)
            page.push_back(QStringLiteral("book-%1").arg(next++));
        snapshot.appendItems(page);
        source.apply(std::move(snapshot));
    }
}
BENCHMARK(BM_AppendPage)->Unit(benchmark::kMillisecond);

void BM_DiffWithMovesAndDeletes(benchmark::State& state) {
    const Snapshot from = library(100000);
    Snapshot to = from;
    to.deleteItems({QStringLiteral("book-10"), QStringLiteral("book-500")});
    // Together the edits touch most positions: book-0 to book-9 move down one, book-11 to book-499
    // stay where they were, and the items from book-501 to book-99998 move up one.
    to.moveItemBefore(QStringLiteral("book-99999"), QStringLiteral("book-0"));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::diffSnapshots(from, to));
}
BENCHMARK(BM_DiffWithMovesAndDeletes)->Unit(benchmark::kMillisecond);

void BM_PaintScreenfulAndScroll(benchmark::State& state) {
    platform::CollectionView view;
    view.resize(800, 600);
    view.setCollectionLayout([](int, const platform::LayoutEnvironment&) {
        platform::CollectionLayoutSection section;
        section.columns = 2;
        // With estimatedHeight set this is a first guess; Row itself answers 40, 50 or 60.
        section.itemHeight = 52;
        section.estimatedHeight = true;
        return section;
    });
    Row row;
    platform::DiffableDataSource<int, QString> source(
        &view, [&](const platform::IndexPath&, const QString&) { return &row; });
    source.apply(library(100000));
    QImage canvas(800, 600, QImage::Format_ARGB32_Premultiplied);
    int target = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 100000, so each item is the target once before any repeats,
        // and each jump lands far from the last: 7919, 15838, and after thirteen steps 2947.
        target = (target + 7919) % 100000;
        view.scrollToItem({0, target}, QAbstractItemView::PositionAtTop);
        // Rendering into the image paints at once, although the view is never shown.
        view.viewport()->render(&canvas);
    }
}
BENCHMARK(BM_PaintScreenfulAndScroll)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this must come first; it
    // lets the widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#pragma once
// Feeds a collection view from snapshots of section and item identifiers. apply() diffs the new snapshot
// against the shown one and tells the view only what changed; an equal snapshot changes nothing. A cell
// provider picks the renderer that draws each item. The data source belongs to the screen; the view only
// refers to it.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/CellRenderer.h"
#include "platform/ui/CollectionDataSource.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/DiffableSnapshot.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace platform {

template <class S, class I, class SectionHash = ItemHash<S>, class Hash = ItemHash<I>>
class DiffableDataSource : public CollectionDataSource {
public:
    using Snapshot = DiffableSnapshot<S, I, SectionHash, Hash>;
    using CellProvider = std::function<CellRenderer<I>*(const IndexPath& path, const I& item)>;
    // Draws the header of a section (for layouts that give sections a header).
    using HeaderProvider =
        std::function<void(QPainter& painter, const QRect& rect, const QPalette& palette, const S& section)>;

    DiffableDataSource(CollectionView* view, CellProvider provider)
        : m_view(view), m_provider(std::move(provider)) {
        if (m_view)
            m_view->setDataSource(this);
    }
    ~DiffableDataSource() override {
        if (m_view && m_view->dataSource() == this)
            m_view->setDataSource(nullptr);
    }
    DiffableDataSource(const DiffableDataSource&) = delete;
    DiffableDataSource& operator=(const DiffableDataSource&) = delete;

    // Shows the snapshot. The completion runs on the main queue once the view was updated (also when
    // nothing changed).
    void apply(Snapshot snapshot, bool animated = true, std::function<void()> completion = {}) {
        (void)animated; // changes show at once on the desktop
        SnapshotChanges changes = diffSnapshots(m_snapshot, snapshot);
        snapshot.clearReloadMarks();
        if (!changes.isEmpty()) {
            m_snapshot = std::move(snapshot);
            ++m_appliedChanges;
        }
        tell(std::move(changes), std::move(completion));
    }
    // Appends the items at the end of the section shown, leaving out those shown already, and tells the view
    // of them alone: a page added to a long list costs the page, not the list (apply() compares all of it).
    // Without that section nothing is appended. The completion runs as apply()'s does.
    void appendItems(const std::vector<I>& items, const S& section, std::function<void()> completion = {}) {
        SnapshotChanges changes;
        changes.oldItemCount = m_snapshot.numberOfItems();
        if (const auto sectionIndex = m_snapshot.indexOfSection(section)) {
            // Looking the items up indexes the shown ones once; the index then grows with each append.
            std::vector<I> fresh;
            fresh.reserve(items.size());
            for (const auto& item : items)
                if (!m_snapshot.contains(item))
                    fresh.push_back(item);
            const int before = m_snapshot.numberOfItemsInSection(*sectionIndex);
            m_snapshot.appendItems(fresh, section);
            const int after = m_snapshot.numberOfItemsInSection(*sectionIndex);
            int start = 0;
            for (int earlier = 0; earlier < *sectionIndex; ++earlier)
                start += m_snapshot.numberOfItemsInSection(earlier);
            for (int item = before; item < after; ++item) {
                changes.insertedItems.push_back({*sectionIndex, item});
                changes.insertedRows.push_back(start + item);
            }
        }
        changes.newItemCount = m_snapshot.numberOfItems();
        if (!changes.isEmpty())
            ++m_appliedChanges;
        tell(std::move(changes), std::move(completion));
    }
    // Replaces the content without diffing (the view redraws everything).
    void applySnapshotUsingReloadData(Snapshot snapshot, std::function<void()> completion = {}) {
        snapshot.clearReloadMarks();
        m_snapshot = std::move(snapshot);
        ++m_appliedChanges;
        m_lastChanges = {};
        if (m_view)
            m_view->reloadData();
        if (completion)
            DispatchQueue::main().async(std::move(completion));
    }

    const Snapshot& snapshot() const { return m_snapshot; }
    const I* itemIdentifier(const IndexPath& path) const { return m_snapshot.item(path); }
    std::optional<IndexPath> indexPath(const I& item) const { return m_snapshot.indexPathOf(item); }
    // Redraws (and re-measures) one item, for content that arrived later (a cover image).
    void refresh(const I& item) {
        if (auto path = indexPath(item); path && m_view)
            m_view->reloadItems({*path});
    }
    // What the last apply changed, and how many applies changed anything.
    const SnapshotChanges& lastChanges() const { return m_lastChanges; }
    int appliedChangeCount() const { return m_appliedChanges; }
    CollectionView* view() const { return m_view.data(); }
    void setCellProvider(CellProvider provider) {
        m_provider = std::move(provider);
        if (m_view)
            m_view->reloadData();
    }

    void setHeaderProvider(HeaderProvider provider) {
        m_headerProvider = std::move(provider);
        if (m_view)
            m_view->viewport()->update();
    }

    // CollectionDataSource
    int numberOfSections() const override { return m_snapshot.numberOfSections(); }
    int numberOfItems(int section) const override { return m_snapshot.numberOfItemsInSection(section); }
    void paintItem(QPainter& painter, const CellContext& cell) const override {
        if (auto* renderer = rendererFor(cell.indexPath))
            renderer->paint(painter, cell, *m_snapshot.item(cell.indexPath));
    }
    int heightForItem(const IndexPath& path, int width) const override {
        auto* renderer = rendererFor(path);
        return renderer ? renderer->heightForWidth(width, *m_snapshot.item(path)) : -1;
    }
    bool clickItem(const CellContext& cell, const QPoint& position) override {
        auto* renderer = rendererFor(cell.indexPath);
        return renderer && renderer->click(cell, position, *m_snapshot.item(cell.indexPath));
    }
    void paintHeader(QPainter& painter, int section, const QRect& rect, const QPalette& palette) const override {
        if (m_headerProvider && section >= 0 && section < m_snapshot.numberOfSections())
            m_headerProvider(painter, rect, palette, m_snapshot.sectionIdentifiers()[section]);
    }
    QString accessibleText(const IndexPath& path) const override {
        auto* renderer = rendererFor(path);
        return renderer ? renderer->accessibleText(*m_snapshot.item(path)) : QString();
    }

private:
    // Tells the view what changed, also when nothing did (it learns that what it shows is current); the
    // completion then runs on the main queue.
    void tell(SnapshotChanges changes, std::function<void()> completion) {
        if (m_view)
            m_view->contentDidChange(changes);
        m_lastChanges = std::move(changes);
        if (completion)
            DispatchQueue::main().async(std::move(completion));
    }
    CellRenderer<I>* rendererFor(const IndexPath& path) const {
        const I* item = m_snapshot.item(path);
        return item && m_provider ? m_provider(path, *item) : nullptr;
    }

    QPointer<CollectionView> m_view;
    CellProvider m_provider;
    HeaderProvider m_headerProvider;
    Snapshot m_snapshot;
    SnapshotChanges m_lastChanges;
    int m_appliedChanges = 0;
};

} // namespace platform

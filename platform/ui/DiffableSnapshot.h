/*
 * Holds sections and their item lists in parallel arrays, with a section map and a lazily built
 * item index for lookups. Edits that shift positions drop the item index, and the next lookup
 * builds it again; appends extend it instead. Insertions leave out values already present, so a
 * value has at most one path, and diffSnapshots() rests on that when it matches items of two
 * snapshots. The diff first tries the case of unchanged or appended-to sections, then sorts
 * sections and items into deleted, inserted and moved, where longestIncreasingSubsequence() keeps
 * the moves few.
 */
#pragma once
// The content of a sectioned list as identifiers: ordered sections, each with its ordered items. An item
// (or section) is identified by its value (equality and hash); a value that is already in the snapshot is
// not added a second time. Snapshots are compared and diffed to update a collection view; the work is
// linear in the number of items, so lists of 100,000 items stay quick.

#include "platform/ui/IndexPath.h"
#include "platform/ui/ItemHash.h"
#include "platform/ui/SnapshotChanges.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

// The hash functors must agree with operator==: lookups go by hash first and compare values
// second, so equal values with different hashes would both be stored. Both types are copied into
// the snapshot, and references or pointers it hands out should be used only until the next change
// to it.
template <class S, class I, class SectionHash = ItemHash<S>, class Hash = ItemHash<I>>
class DiffableSnapshot {
public:
    DiffableSnapshot() = default;
    // Copies carry the identifiers; the lookup index is rebuilt by a copy when it first needs it, so that
    // copying a large snapshot to change it stays cheap.
    DiffableSnapshot(const DiffableSnapshot& other)
        : m_sections(other.m_sections), m_items(other.m_items), m_sectionIndex(other.m_sectionIndex),
          m_reloaded(other.m_reloaded), m_count(other.m_count) {}
    DiffableSnapshot& operator=(const DiffableSnapshot& other) {
        if (this != &other) {
            // The copy starts without an item index, and moving it in replaces the one held here,
            // whose positions belong to the old content.
            DiffableSnapshot copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    DiffableSnapshot(DiffableSnapshot&&) noexcept = default;
    DiffableSnapshot& operator=(DiffableSnapshot&&) noexcept = default;

    // Sections -----------------------------------------------------------------------------------------
    int numberOfSections() const { return static_cast<int>(m_sections.size()); }
    const std::vector<S>& sectionIdentifiers() const { return m_sections; }
    std::optional<int> indexOfSection(const S& section) const {
        auto it = m_sectionIndex.find(section);
        return it == m_sectionIndex.end() ? std::nullopt : std::optional<int>(it->second);
    }
    bool containsSection(const S& section) const { return m_sectionIndex.count(section) > 0; }

    void appendSections(const std::vector<S>& sections) {
        for (const auto& section : sections) {
            if (containsSection(section))
                continue;
            // The map grows with the list, so a section given twice in one call is added once. New
            // sections go to the end and shift no item, so the item index can stay.
            m_sectionIndex.emplace(section, static_cast<int>(m_sections.size()));
            m_sections.push_back(section);
            m_items.emplace_back();
        }
    }
    void insertSectionsBefore(const std::vector<S>& sections, const S& before) {
        insertSectionsAt(sections, before, 0);
    }
    void insertSectionsAfter(const std::vector<S>& sections, const S& after) {
        insertSectionsAt(sections, after, 1);
    }
    void deleteSections(const std::vector<S>& sections) {
        // Dropped sections are marked first and the rest moved over in one pass, so the indexes
        // looked up here stay right throughout. With sections A, B, C and B deleted, drop is
        // false, true, false.
        std::vector<bool> drop(m_sections.size(), false);
        bool any = false;
        for (const auto& section : sections)
            if (auto index = indexOfSection(section)) {
                drop[*index] = true;
                any = true;
            }
        if (!any)
            return;
        std::vector<S> keptSections;
        std::vector<std::vector<I>> keptItems;
        for (std::size_t index = 0; index < m_sections.size(); ++index) {
            if (drop[index])
                continue;
            keptSections.push_back(std::move(m_sections[index]));
            keptItems.push_back(std::move(m_items[index]));
        }
        m_sections = std::move(keptSections);
        m_items = std::move(keptItems);
        rebuildSectionIndex();
    }
    void moveSectionBefore(const S& section, const S& before) { moveSection(section, before, 0); }
    void moveSectionAfter(const S& section, const S& after) { moveSection(section, after, 1); }

    // Items --------------------------------------------------------------------------------------------
    int numberOfItems() const { return m_count; }
    int numberOfItems(const S& section) const {
        auto index = indexOfSection(section);
        return index ? static_cast<int>(m_items[*index].size()) : 0;
    }
    int numberOfItemsInSection(int sectionIndex) const {
        return sectionIndex >= 0 && sectionIndex < numberOfSections()
                   ? static_cast<int>(m_items[sectionIndex].size())
                   : 0;
    }
    // All items, section after section.
    std::vector<I> itemIdentifiers() const {
        std::vector<I> all;
        all.reserve(m_count);
        for (const auto& items : m_items)
            all.insert(all.end(), items.begin(), items.end());
        return all;
    }
    const std::vector<I>& itemIdentifiers(const S& section) const {
        static const std::vector<I> none;
        auto index = indexOfSection(section);
        return index ? m_items[*index] : none;
    }
    const std::vector<I>& itemsInSection(int sectionIndex) const {
        static const std::vector<I> none;
        return sectionIndex >= 0 && sectionIndex < numberOfSections() ? m_items[sectionIndex] : none;
    }
    bool contains(const I& item) const { return locate(item, Hash{}(item)).has_value(); }
    std::optional<S> sectionIdentifierContaining(const I& item) const {
        auto path = indexPathOf(item);
        return path ? std::optional<S>(m_sections[path->section]) : std::nullopt;
    }
    // The index of the item within its section.
    std::optional<int> indexOfItem(const I& item) const {
        auto path = indexPathOf(item);
        return path ? std::optional<int>(path->item) : std::nullopt;
    }
    std::optional<IndexPath> indexPathOf(const I& item) const { return locate(item, Hash{}(item)); }
    // A path out of range gives null; a path kept from before a change may still be in range and
    // then gives whatever item sits there now.
    const I* item(const IndexPath& path) const {
        if (path.section < 0 || path.section >= numberOfSections())
            return nullptr;
        const auto& items = m_items[path.section];
        return path.item >= 0 && path.item < static_cast<int>(items.size()) ? &items[path.item] : nullptr;
    }

    // Appends to the last section; without sections the items are dropped.
    void appendItems(const std::vector<I>& items) {
        if (m_sections.empty())
            return;
        appendTo(static_cast<int>(m_sections.size()) - 1, items);
    }
    void appendItems(const std::vector<I>& items, const S& section) {
        if (auto index = indexOfSection(section))
            appendTo(*index, items);
    }
    void insertItemsBefore(const std::vector<I>& items, const I& before) { insertItemsAt(items, before, 0); }
    void insertItemsAfter(const std::vector<I>& items, const I& after) { insertItemsAt(items, after, 1); }
    void deleteItems(const std::vector<I>& items) {
        // Holds just the items present, each once, so its size is exactly what leaves the count.
        // Deleting a, a, x from a snapshot that has a but not x takes 1 off m_count.
        std::unordered_set<I, Hash> drop;
        for (const auto& item : items)
            if (contains(item))
                drop.insert(item);
        if (drop.empty())
            return;
        for (auto& sectionItems : m_items)
            sectionItems.erase(std::remove_if(sectionItems.begin(), sectionItems.end(),
                                              [&](const I& item) { return drop.count(item) > 0; }),
                               sectionItems.end());
        for (const auto& item : drop)
            m_reloaded.erase(item);
        m_count -= static_cast<int>(drop.size());
        m_index.reset();
    }
    void deleteAllItems() {
        m_sections.clear();
        m_items.clear();
        m_sectionIndex.clear();
        m_reloaded.clear();
        m_count = 0;
        m_index.reset();
    }
    void moveItemBefore(const I& item, const I& before) { moveItem(item, before, 0); }
    void moveItemAfter(const I& item, const I& after) { moveItem(item, after, 1); }
    // Marks items to be drawn anew when the snapshot is applied.
    void reloadItems(const std::vector<I>& items) {
        for (const auto& item : items)
            if (contains(item))
                m_reloaded.insert(item);
    }
    void reconfigureItems(const std::vector<I>& items) { reloadItems(items); }
    const std::unordered_set<I, Hash>& reloadedItemIdentifiers() const { return m_reloaded; }
    void clearReloadMarks() { m_reloaded.clear(); }

    // Same sections and items in the same order (reload marks are not compared).
    bool operator==(const DiffableSnapshot& other) const {
        return m_count == other.m_count && m_sections == other.m_sections && m_items == other.m_items;
    }

    // Flat row of the first item of each section.
    std::vector<int> sectionStarts() const {
        std::vector<int> starts;
        starts.reserve(m_items.size());
        // Sections of 3, 0 and 2 items start at rows 0, 3 and 3: an empty section shares its start
        // with the next one.
        int running = 0;
        for (const auto& items : m_items) {
            starts.push_back(running);
            running += static_cast<int>(items.size());
        }
        return starts;
    }

private:
    // Where every item sits, by the item's hash: the items themselves stay in their sections only, so that
    // the index of a large snapshot holds no second copy of them.
    using Index = std::unordered_multimap<std::size_t, IndexPath>;

    // Built when first needed after a change that moved items.
    const Index& index() const {
        // Const lookups can fill this cache, so they write to the snapshot and need the same
        // guarding between threads as changes do.
        if (!m_index) {
            m_index.emplace();
            m_index->reserve(m_count);
            for (std::size_t section = 0; section < m_items.size(); ++section)
                for (std::size_t position = 0; position < m_items[section].size(); ++position)
                    m_index->emplace(Hash{}(m_items[section][position]),
                                     IndexPath{static_cast<int>(section), static_cast<int>(position)});
        }
        return *m_index;
    }
    // Where the item with this hash sits.
    std::optional<IndexPath> locate(const I& item, std::size_t hash) const {
        // Different items can share a hash, so each candidate is compared by value; the hash alone
        // could report an absent item as present.
        const auto [first, last] = index().equal_range(hash);
        for (auto candidate = first; candidate != last; ++candidate) {
            const IndexPath& path = candidate->second;
            if (m_items[path.section][path.item] == item)
                return path;
        }
        return std::nullopt;
    }
    // Call it once m_sections and m_items match again in length and order, since the map, the
    // count and the marks are all brought in line with them here.
    void rebuildSectionIndex() {
        m_sectionIndex.clear();
        m_count = 0;
        for (std::size_t section = 0; section < m_sections.size(); ++section) {
            m_sectionIndex.emplace(m_sections[section], static_cast<int>(section));
            m_count += static_cast<int>(m_items[section].size());
        }
        // The stale index has to go before the marks are checked, because contains() reads
        // positions from it. Without marks no lookup happens and the index stays unbuilt.
        m_index.reset();
        std::erase_if(m_reloaded, [&](const I& item) { return !contains(item); });
    }
    void appendTo(int sectionIndex, const std::vector<I>& items) {
        auto& target = m_items[sectionIndex];
        if (m_index) {
            // Duplicates are found through the index, which grows with the appended items.
            for (const auto& item : items) {
                const std::size_t hash = Hash{}(item);
                if (locate(item, hash))
                    continue; // already in the snapshot: duplicates are dropped
                // The size before the push is the position the item is about to take. Entering it
                // at once also lets a repeat later in the same call be found.
                m_index->emplace(hash, IndexPath{sectionIndex, static_cast<int>(target.size())});
                target.push_back(item);
                ++m_count;
            }
            return;
        }
        // Without an index (a fresh copy), a page is checked against the items instead of indexing them all.
        std::unordered_set<I, Hash> fresh;
        // The set finds repeats but has no order, so the pointers keep the order of the request.
        // They point into items, which must stay unchanged until the end.
        std::vector<const I*> ordered;
        for (const auto& item : items)
            if (fresh.insert(item).second)
                ordered.push_back(&item);
        for (const auto& sectionItems : m_items) {
            if (fresh.empty())
                break;
            for (const auto& existing : sectionItems)
                fresh.erase(existing);
        }
        for (const I* item : ordered) {
            // What is left in the set is new. Appending b, c, b to a snapshot holding just c gives
            // ordered b, c and fresh b, so only b is added.
            if (!fresh.count(*item))
                continue;
            target.push_back(*item);
            ++m_count;
        }
    }
    // An offset of 0 puts the items before the anchor and 1 after it: with the anchor at 2 they
    // start at 2 or 3. An unknown anchor leaves the content as it is.
    void insertItemsAt(const std::vector<I>& items, const I& anchor, int offset) {
        auto anchorPath = indexPathOf(anchor);
        if (!anchorPath)
            return;
        std::vector<I> fresh;
        std::unordered_set<I, Hash> seen;
        for (const auto& item : items)
            if (!contains(item) && seen.insert(item).second)
                fresh.push_back(item);
        auto& target = m_items[anchorPath->section];
        target.insert(target.begin() + anchorPath->item + offset, fresh.begin(), fresh.end());
        m_count += static_cast<int>(fresh.size());
        m_index.reset();
    }
    // Both ends are checked before anything is erased, since an item taken out with no anchor to
    // go to would be lost. Count and reload marks stay as they are.
    void moveItem(const I& item, const I& anchor, int offset) {
        if (item == anchor || !contains(item) || !contains(anchor))
            return;
        const IndexPath from = *indexPathOf(item);
        m_items[from.section].erase(m_items[from.section].begin() + from.item);
        m_index.reset();
        // The anchor is looked up again after the erase, which may have shifted it. Moving a after
        // c in a, b, c leaves b, c with c at 1, so a goes in at 2.
        const IndexPath to = *indexPathOf(anchor);
        m_items[to.section].insert(m_items[to.section].begin() + to.item + offset, item);
        m_index.reset();
    }
    void insertSectionsAt(const std::vector<S>& sections, const S& anchor, int offset) {
        auto anchorIndex = indexOfSection(anchor);
        if (!anchorIndex)
            return;
        // Repeats within the request are searched for in this list because the section map is
        // updated only at the end.
        std::vector<S> fresh;
        for (const auto& section : sections)
            if (!containsSection(section) && std::find(fresh.begin(), fresh.end(), section) == fresh.end())
                fresh.push_back(section);
        const int at = *anchorIndex + offset;
        m_sections.insert(m_sections.begin() + at, fresh.begin(), fresh.end());
        m_items.insert(m_items.begin() + at, fresh.size(), std::vector<I>());
        rebuildSectionIndex();
    }
    void moveSection(const S& section, const S& anchor, int offset) {
        auto from = indexOfSection(section);
        if (!from || section == anchor || !containsSection(anchor))
            return;
        S moving = m_sections[*from];
        std::vector<I> items = std::move(m_items[*from]);
        m_sections.erase(m_sections.begin() + *from);
        m_items.erase(m_items.begin() + *from);
        // The section map still describes the order before the erase, so the anchor is searched
        // for in the list itself. Moving A after B in A, B, C finds B at 0 and inserts at 1.
        const int to =
            static_cast<int>(std::find(m_sections.begin(), m_sections.end(), anchor) - m_sections.begin()) +
            offset;
        m_sections.insert(m_sections.begin() + to, std::move(moving));
        m_items.insert(m_items.begin() + to, std::move(items));
        rebuildSectionIndex();
    }

    std::vector<S> m_sections;
    // Runs parallel to m_sections: entry n holds the items of section n, so a change to the order
    // or length of one array needs the same change to the other.
    std::vector<std::vector<I>> m_items;
    std::unordered_map<S, int, SectionHash> m_sectionIndex;
    std::unordered_set<I, Hash> m_reloaded;
    int m_count = 0;
    // Empty until a lookup needs it. A change that shifts positions must reset it before the next
    // lookup, or locate() would compare the wrong items or read past the end of a list.
    mutable std::optional<Index> m_index;
};

namespace detail {

// Indexes (into values) of a longest strictly increasing subsequence.
std::vector<int> longestIncreasingSubsequence(const std::vector<int>& values);

} // namespace detail

// The changes that turn one snapshot into another.
template <class S, class I, class SH, class H>
SnapshotChanges diffSnapshots(const DiffableSnapshot<S, I, SH, H>& from,
                              const DiffableSnapshot<S, I, SH, H>& to) {
    SnapshotChanges changes;
    changes.oldItemCount = from.numberOfItems();
    changes.newItemCount = to.numberOfItems();
    const auto oldStarts = from.sectionStarts();
    const auto newStarts = to.sectionStarts();
    auto addReloads = [&] {
        // An item that is new gets no reload, as its insertion is reported already. The marks come
        // from an unordered set, so the paths are sorted afterwards.
        for (const auto& item : to.reloadedItemIdentifiers())
            if (from.contains(item))
                if (auto path = to.indexPathOf(item))
                    changes.reloadedItems.push_back(*path);
        std::sort(changes.reloadedItems.begin(), changes.reloadedItems.end());
    };

    // Same sections: the common fast paths (nothing changed, or pages appended at the ends of sections).
    if (from.sectionIdentifiers() == to.sectionIdentifiers()) {
        // True while each old item list is a prefix of its new one. If that holds for all
        // sections, what follows a prefix cannot have come from another section, as a value has
        // one path at most, so it is an insertion and not a move.
        bool appendsOnly = true;
        for (int section = 0; section < from.numberOfSections() && appendsOnly; ++section) {
            const auto& before = from.itemsInSection(section);
            const auto& after = to.itemsInSection(section);
            appendsOnly =
                before.size() <= after.size() && std::equal(before.begin(), before.end(), after.begin());
        }
        if (appendsOnly) {
            for (int section = 0; section < to.numberOfSections(); ++section) {
                const int oldCount = from.numberOfItemsInSection(section);
                const int newCount = to.numberOfItemsInSection(section);
                for (int item = oldCount; item < newCount; ++item) {
                    changes.insertedItems.push_back({section, item});
                    changes.insertedRows.push_back(newStarts[section] + item);
                }
            }
            addReloads();
            return changes;
        }
    }

    // Sections.
    for (int index = 0; index < from.numberOfSections(); ++index)
        if (!to.containsSection(from.sectionIdentifiers()[index]))
            changes.deletedSections.push_back(index);
    std::vector<int> commonOld;
    std::vector<int> commonNew;
    for (int index = 0; index < to.numberOfSections(); ++index) {
        if (auto old = from.indexOfSection(to.sectionIdentifiers()[index])) {
            commonOld.push_back(*old);
            commonNew.push_back(index);
        } else {
            changes.insertedSections.push_back(index);
        }
    }
    {
        // Old indexes that rise in new order can stay; the others count as moved. From A, B, C to
        // C, A, B commonOld is 2, 0, 1, so A and B stay and C moves from 2 to 0.
        const auto keep = detail::longestIncreasingSubsequence(commonOld);
        std::vector<bool> stays(commonOld.size(), false);
        for (int position : keep)
            stays[position] = true;
        for (std::size_t position = 0; position < commonOld.size(); ++position)
            if (!stays[position])
                changes.movedSections.emplace_back(commonOld[position], commonNew[position]);
    }

    // Items: deletions in old order, insertions and moves in new order.
    for (int section = 0; section < from.numberOfSections(); ++section) {
        const auto& items = from.itemsInSection(section);
        for (int index = 0; index < static_cast<int>(items.size()); ++index)
            if (!to.contains(items[index])) {
                // Items of a deleted section are listed here too, unless they went to another
                // section.
                changes.deletedItems.push_back({section, index});
                changes.deletedRows.push_back(oldStarts[section] + index);
            }
    }
    for (int section = 0; section < to.numberOfSections(); ++section) {
        const auto& items = to.itemsInSection(section);
        // Has no value for an inserted section; items that came there from elsewhere then count as
        // moved.
        const auto oldSection = from.indexOfSection(to.sectionIdentifiers()[section]);
        std::vector<int> oldPositions;
        std::vector<int> newPositions;
        for (int index = 0; index < static_cast<int>(items.size()); ++index) {
            const auto& item = items[index];
            auto oldPath = from.indexPathOf(item);
            if (!oldPath) {
                changes.insertedItems.push_back({section, index});
                changes.insertedRows.push_back(newStarts[section] + index);
            } else if (!oldSection || oldPath->section != *oldSection) {
                // A change of section is a move whatever the order, so these stay out of the
                // subsequence below.
                changes.movedItems.emplace_back(*oldPath, IndexPath{section, index});
            } else {
                // Only the relative order within the section matters, so an item shifted merely by
                // insertions or deletions before it is not a move.
                oldPositions.push_back(oldPath->item);
                newPositions.push_back(index);
            }
        }
        const auto keep = detail::longestIncreasingSubsequence(oldPositions);
        std::vector<bool> stays(oldPositions.size(), false);
        for (int position : keep)
            stays[position] = true;
        // oldPositions gets entries only when oldSection has a value, so it can be read here.
        for (std::size_t position = 0; position < oldPositions.size(); ++position)
            if (!stays[position])
                changes.movedItems.emplace_back(IndexPath{*oldSection, oldPositions[position]},
                                                IndexPath{section, newPositions[position]});
    }
    // Moves between sections were added during the scan and moves within a section after it, so
    // sorting restores the order by new path.
    std::sort(changes.movedItems.begin(), changes.movedItems.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    addReloads();
    return changes;
}

} // namespace platform

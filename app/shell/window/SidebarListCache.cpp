/*
 * Keeps list coordinators by id, in one table for each kind. Reading-status lists stay until
 * another list replaces them under the same id, while tag and series lists also have an order of
 * ids that decides which is evicted. A list that leaves its table by replacement, eviction or
 * pruning is handed to release().
 */
#include "app/shell/window/SidebarListCache.h"

namespace shelvara {

QHash<QString, std::shared_ptr<Coordinator>>& SidebarListCache::table(Kind kind) {
    switch (kind) {
    case Kind::tags:
        return m_tags;
    case Kind::series:
        return m_series;
    case Kind::readStatus:
        break;
    }
    return m_readStatus;
}

const QHash<QString, std::shared_ptr<Coordinator>>& SidebarListCache::table(Kind kind) const {
    return const_cast<SidebarListCache*>(this)->table(kind);
}

std::shared_ptr<Coordinator> SidebarListCache::coordinator(Kind kind, const QString& id) const {
    return table(kind).value(id);
}

void SidebarListCache::insert(Kind kind, const QString& id, std::shared_ptr<Coordinator> coordinator) {
    auto& lists = table(kind);
    // Inserting the coordinator that is already stored must not release it, because it stays in
    // use.
    if (auto previous = lists.value(id); previous && previous != coordinator)
        release(previous);
    lists.insert(id, std::move(coordinator));
    if (kind == Kind::readStatus)
        return;
    QStringList& order = kind == Kind::tags ? m_tagsOrder : m_seriesOrder;
    // An id is listed once, so that evicting its old place never takes the list just made.
    order.removeAll(id);
    order.prepend(id);
    // A sixth id pushes out the last one. Pruned ids still count towards the five, so the evicted
    // id may have no list left; take() then yields null and nothing is released.
    if (order.size() > capacity) {
        const QString oldest = order.takeLast();
        if (auto evicted = lists.take(oldest))
            release(evicted);
    }
}

void SidebarListCache::prune(Kind kind, const QSet<QString>& keep) {
    if (kind == Kind::readStatus)
        return;
    auto& lists = table(kind);
    std::vector<std::shared_ptr<Coordinator>> gone;
    for (auto it = lists.begin(); it != lists.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        // The copy keeps the list alive after its erasure. Releasing waits until the loop is done,
        // so that nothing it sets off can disturb the iterator.
        gone.push_back(it.value());
        it = lists.erase(it);
    }
    for (const auto& coordinator : gone)
        release(coordinator);
}

QStringList SidebarListCache::order(Kind kind) const {
    switch (kind) {
    case Kind::tags:
        return m_tagsOrder;
    case Kind::series:
        return m_seriesOrder;
    case Kind::readStatus:
        break;
    }
    return {};
}

void SidebarListCache::release(const std::shared_ptr<Coordinator>& coordinator) {
    if (!coordinator)
        return;
    auto navigation = coordinator->navigationController();
    if (!navigation)
        return;
    Coordinator::tearDownLater({navigation}, {coordinator});
    navigation->setViewControllers({}, false);
}

} // namespace shelvara

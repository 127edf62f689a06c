#pragma once
// The book lists the sidebar has opened, kept so that going back to an entry shows the same list as it was
// left: the three reading-status lists for as long as the sidebar lives, and at most five tag lists and
// five series lists, the oldest created evicted first. Re-opening a cached list does not refresh its
// place in that order. A list that leaves the cache has its screens torn down and its navigation stack
// emptied.

#include "app/shell/flow/Coordinator.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace shelvara {

class SidebarListCache {
public:
    enum class Kind { readStatus, tags, series };
    static constexpr int capacity = 5;

    std::shared_ptr<Coordinator> coordinator(Kind kind, const QString& id) const;
    // Keeps a newly created list. Tags and series: its id goes to the front of the order, and when the order
    // then holds more than `capacity` ids the oldest id leaves it with its list (if it still has one).
    void insert(Kind kind, const QString& id, std::shared_ptr<Coordinator> coordinator);
    // Drops and releases every tag (series) list whose id is not among the given ones. The order keeps
    // such ids until they are evicted.
    void prune(Kind kind, const QSet<QString>& keep);

    // Ids in order of creation of their lists, newest first (empty for reading statuses).
    QStringList order(Kind kind) const;
    qsizetype count(Kind kind) const { return table(kind).size(); }

    // Tears down every screen of the list and empties its navigation stack.
    static void release(const std::shared_ptr<Coordinator>& coordinator);

private:
    QHash<QString, std::shared_ptr<Coordinator>>& table(Kind kind);
    const QHash<QString, std::shared_ptr<Coordinator>>& table(Kind kind) const;

    QHash<QString, std::shared_ptr<Coordinator>> m_readStatus;
    QHash<QString, std::shared_ptr<Coordinator>> m_tags;
    QHash<QString, std::shared_ptr<Coordinator>> m_series;
    QStringList m_tagsOrder;
    QStringList m_seriesOrder;
};

} // namespace shelvara

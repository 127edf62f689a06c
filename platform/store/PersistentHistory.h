#pragma once
// The persistent history of a store: every save appends one transaction row (token, author, time and the
// records it changed). Contexts read the rows newer than the last one they took in to learn which of their
// cached records other connections changed.

#include <QByteArray>
#include <QString>
#include <vector>

namespace platform {

struct HistoryChange {
    enum Kind : quint8 {
        inserted = 1,
        updated = 2, // attributes or links changed
        deleted = 3,
        allDeleted = 4,              // every record of the entity was deleted (keys are empty)
        allRelationshipsChanged = 5, // links of any record of the entity may have changed (keys are empty)
    };
    QString entity;
    Kind kind = updated;
    std::vector<qint64> keys;
};

class PersistentHistory {
public:
    static QByteArray encode(const std::vector<HistoryChange>& changes);
    // Undecodable bytes give an empty list and set ok to false.
    static std::vector<HistoryChange> decode(const QByteArray& data, bool* ok = nullptr);
};

} // namespace platform

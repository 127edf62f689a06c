/*
 * Packs the changes of a transaction into a compact byte string and reads them back. After a
 * version byte, each change is its name length, UTF-8 name, kind byte, key count and key deltas.
 * No number of changes is stored, so decode reads until the bytes run out.
 */
#include "platform/store/PersistentHistory.h"

#include <algorithm>

namespace platform {

namespace {

constexpr quint8 formatVersion = 1;

// Seven bits a byte, lowest first, the top bit meaning that more follow: 300 becomes 0xAC 0x02.
void putVarint(QByteArray& out, quint64 value) {
    while (value >= 0x80) {
        out.append(char((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

bool getVarint(const QByteArray& data, qsizetype& position, quint64& value) {
    value = 0;
    int shift = 0;
    // Fails when the data ends inside a number or the tenth byte still announces another.
    while (position < data.size() && shift < 64) {
        const auto byte = quint8(data[position++]);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
        shift += 7;
    }
    return false;
}

} // namespace

QByteArray PersistentHistory::encode(const std::vector<HistoryChange>& changes) {
    QByteArray out;
    out.append(char(formatVersion));
    for (const HistoryChange& change : changes) {
        const QByteArray name = change.entity.toUtf8();
        putVarint(out, quint64(name.size()));
        out.append(name);
        out.append(char(change.kind));
        // Sorting a copy leaves the caller's list alone; duplicates go, so 7, 5, 5 is stored as 5,
        // 2 and decodes to 5, 7.
        std::vector<qint64> keys = change.keys;
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        putVarint(out, keys.size());
        qint64 previous = 0;
        for (qint64 key : keys) {
            putVarint(out, quint64(key - previous)); // ascending keys: small deltas
            previous = key;
        }
    }
    return out;
}

std::vector<HistoryChange> PersistentHistory::decode(const QByteArray& data, bool* ok) {
    std::vector<HistoryChange> changes;
    // Stays false through every early return; only ok tells a failure from a valid record without
    // changes.
    if (ok)
        *ok = false;
    if (data.isEmpty() || quint8(data[0]) != formatVersion)
        return {};
    qsizetype position = 1;
    while (position < data.size()) {
        quint64 length = 0;
        if (!getVarint(data, position, length) || position + qsizetype(length) + 1 > data.size())
            return {};
        HistoryChange change;
        change.entity = QString::fromUtf8(data.constData() + position, qsizetype(length));
        position += qsizetype(length);
        change.kind = HistoryChange::Kind(quint8(data[position++]));
        quint64 count = 0;
        // Each key takes at least one byte, so a larger count is refused before memory is reserved
        // for it.
        if (!getVarint(data, position, count) || count > quint64(data.size()))
            return {};
        change.keys.reserve(size_t(count));
        qint64 key = 0;
        for (quint64 i = 0; i < count; ++i) {
            quint64 delta = 0;
            if (!getVarint(data, position, delta))
                return {};
            key += qint64(delta);
            change.keys.push_back(key);
        }
        changes.push_back(std::move(change));
    }
    if (ok)
        *ok = true;
    return changes;
}

} // namespace platform

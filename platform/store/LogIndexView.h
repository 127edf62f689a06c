#pragma once
// A view of the checkpoint record that the log's index beside a store file keeps ("<file>-shm", as SQLite
// maps it for a connection of this process): the log's generation (its salts, new whenever the log starts
// over) and how far its frames were copied into the file, and tried to be. A program copies its log into the
// file only through a checkpoint, which changes this record before it writes the first page to the file:
// a change of the file that the record does not account for was made by something else (a backup copied
// over the file in place, an editor, another tool).

#include <QtGlobal>
#include <mutex>
#include <optional>

namespace platform {

class SqliteConnection;

class LogIndexView {
public:
    struct Record {
        quint32 salt[2] = {0, 0}; // new whenever the log starts over, once all of it was copied
        quint32 frames = 0;       // frames in the log
        quint32 copied = 0;       // frames copied into the file
        quint32 attempted = 0;    // frames a checkpoint set out to copy
        quint32 pages = 0;        // the database's size in pages, as the log's last commit left it
        quint32 pageSize = 0;
        bool operator==(const Record&) const = default;
        // A checkpoint set out to copy more than it has copied: it may be writing the file now (or it stopped
        // half way, and the next one writes the same pages again).
        bool underWay() const { return attempted != copied; }
    };
    // Whether a checkpoint may have written the file between two readings of the record: one was under way,
    // one set out since (within the same log, or in the log that started over since), or the log started
    // over while frames of the old one were still to be copied (they were copied first), or started over
    // more than once.
    static bool checkpointBetween(const Record& before, const Record& after);
    // Whether checkpoints could have left the file at `size` bytes, where it had `sizeBefore` when the record
    // read `before`, and reads `after` now. A checkpoint writes whole pages, and makes the file smaller only
    // as it ends, cutting it to the database's size in the log, just before it records its frames as copied.
    // A file cut short otherwise (a backup copied over it in place, which empties it first) was written by
    // something else, even while a checkpoint of this program was writing it.
    static bool sizeLeftByCheckpoints(const Record& before, const Record& after, qint64 sizeBefore,
                                      qint64 size);

    // Maps the index as the connection, which has read the file, uses it; the view reads through that mapping
    // until detach(), which comes before the connection closes.
    void attach(SqliteConnection& connection);
    void detach();
    // The record now; none when no index is mapped.
    std::optional<Record> record() const;

private:
    mutable std::mutex m_mutex;
    const volatile unsigned char* m_index = nullptr;
};

} // namespace platform

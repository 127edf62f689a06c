#include "platform/store/LogIndexView.h"

#include "platform/store/SqliteConnection.h"

#include <QtEndian>
#include <sqlite3.h>

namespace platform {

namespace {

// Where the index keeps what this view reads (SQLite's documented layout of the index's first page, in the
// machine's own byte order): the index header (48 bytes, kept twice), then the checkpoint record.
constexpr int versionOffset = 0;
constexpr quint32 knownVersion = 3007000; // the only layout SQLite has written since the log was made
constexpr int pageSizeOffset = 14;        // 16 bits: 1 stands for 65536
constexpr int framesOffset = 16;
constexpr int pagesOffset = 20;
constexpr int saltOffset = 32;
constexpr int headerSize = 48;
constexpr int copiedOffset = 96;
constexpr int attemptedOffset = 128;
// The first region of the index SQLite maps.
constexpr int regionSize = 32768;

quint32 wordAt(const volatile unsigned char* index, int offset) {
    return *reinterpret_cast<const volatile quint32*>(index + offset);
}

} // namespace

void LogIndexView::attach(SqliteConnection& connection) {
    sqlite3_file* file = nullptr;
    volatile void* region = nullptr;
    if (sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap ||
        file->pMethods->xShmMap(file, 0, regionSize, 0, &region) != SQLITE_OK)
        region = nullptr;
    std::lock_guard lock(m_mutex);
    m_index = static_cast<const volatile unsigned char*>(region);
}

void LogIndexView::detach() {
    std::lock_guard lock(m_mutex);
    m_index = nullptr;
}

std::optional<LogIndexView::Record> LogIndexView::record() const {
    std::lock_guard lock(m_mutex);
    if (!m_index)
        return std::nullopt;
    // The header is written by another program at any moment, its second copy after the first: read as SQLite
    // reads it, until both copies agree.
    for (int attempt = 0; attempt < 100; ++attempt) {
        Record record;
        record.copied = wordAt(m_index, copiedOffset);
        record.attempted = wordAt(m_index, attemptedOffset);
        bool same = true;
        for (int offset = 0; offset < headerSize && same; offset += 4)
            same = wordAt(m_index, offset) == wordAt(m_index, headerSize + offset);
        if (!same)
            continue;
        if (wordAt(m_index, versionOffset) != knownVersion)
            return std::nullopt;
        // The salts are kept as the log's header has them, in big-endian order; SQLite counts the log's
        // starts in the first.
        record.salt[0] = qFromBigEndian(wordAt(m_index, saltOffset));
        record.salt[1] = qFromBigEndian(wordAt(m_index, saltOffset + 4));
        record.frames = wordAt(m_index, framesOffset);
        record.pages = wordAt(m_index, pagesOffset);
        const quint16 size = *reinterpret_cast<const volatile quint16*>(m_index + pageSizeOffset);
        record.pageSize = size == 1 ? 65536 : size;
        return record;
    }
    return std::nullopt;
}

bool LogIndexView::checkpointBetween(const Record& before, const Record& after) {
    if (before.underWay() || after.underWay())
        return true;
    if (before.salt[0] == after.salt[0] && before.salt[1] == after.salt[1])
        return after.attempted > before.attempted;
    // SQLite counts the log's starts in its first salt. Started over once: the old log's frames that were
    // still to be copied were copied first, and a checkpoint of the new one set out to copy some. Started
    // over more than once: a log in between may have had frames, all copied.
    if (quint32(after.salt[0] - before.salt[0]) != 1)
        return true;
    return before.copied < before.frames || after.attempted > 0;
}

bool LogIndexView::sizeLeftByCheckpoints(const Record& before, const Record& after, qint64 sizeBefore,
                                         qint64 size) {
    if (size == 0 || (after.pageSize != 0 && size % after.pageSize != 0))
        return false;
    // Smaller while the same log's checkpoint is under way: only to the database's size, as it ends.
    const bool sameLog = before.salt[0] == after.salt[0] && before.salt[1] == after.salt[1];
    if (size < sizeBefore && sameLog && after.underWay() && after.pageSize != 0 &&
        size != qint64(after.pages) * after.pageSize)
        return false;
    return true;
}

} // namespace platform

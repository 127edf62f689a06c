#pragma once
// The record, beside a store file ("<store>-damaged"), that the file was found damaged: written at once by
// whichever process finds the damage, so that every program's later run knows of it too (the damage found
// in a process is otherwise known to that process only, see StoreDamage), and removed only once a check of
// the whole file passed. It is not kept in the store, which is what is damaged, nor in one program's
// preferences, which the other programs do not read.
//
// Whatever stands at its path is outside input: it is read only when it is a regular file of this user's own,
// no larger than a record can be, opened without following a link and without waiting; anything else (a
// link, a folder, a FIFO, garbage, a huge file) is neither trusted nor followed, and reads as unreadable,
// which a program that writes takes as "check the whole file before the first write".

#include "platform/core/Error.h"

#include <QDateTime>
#include <QString>

namespace platform {

class StoreDamageRecord {
public:
    // Larger than any record written; what is larger is not one.
    static constexpr qint64 maximumBytes = 16 * 1024;

    enum class Kind {
        none,       // nothing stands at the path
        damaged,    // a record of damage, as written below
        unreadable, // something that cannot be read safely as a record
    };
    struct Reading {
        Kind kind = Kind::none;
        // damaged: when the damage was found.
        QDateTime found;
        // damaged: what was found (SQLite's or the check's words); unreadable: why it cannot be read.
        QString detail;
        // What stood at the path, to tell whether it was replaced since (the record is replaced whole when
        // written).
        quint64 device = 0;
        quint64 inode = 0;
        qint64 modified = 0; // nanoseconds: an inode used again by a new entry is told apart by it

        bool isSameEntryAs(const Reading& other) const {
            return kind == Kind::none ? other.kind == Kind::none
                                      : other.kind != Kind::none && device == other.device &&
                                            inode == other.inode && modified == other.modified;
        }
    };

    static QString pathFor(const QString& storePath);
    // Takes no longer than a look at a small file: never waits on what stands at the path.
    static Reading read(const QString& storePath);
    // Replaces the record whole (platform::OutputFileWriter), kept to its owner; a failure says why.
    static VoidResult write(const QString& storePath, const QDateTime& found, const QString& detail);
    // Removes the record once the whole file passed a check begun after `seen` was read, unless another
    // record was put in its place since (damage found meanwhile stays known). Only an entry that is not a
    // folder is removed (a link itself, never what it points to); a failure says why.
    static VoidResult clear(const QString& storePath, const Reading& seen);
};

} // namespace platform

#pragma once
// The log and its index that SQLite keeps beside a store file ("<file>-wal", "<file>-shm", found by the
// file's name), looked at by a process before it first opens the file. SQLite takes whatever stands at those
// names for the file's own, which is wrong in two cases that only the other programs' locks tell apart:
// - The index is in use by programs that do not have this file open (each program that uses an index holds
//   its lock byte, and holds the file itself from before it took that): they are another file's, left at the
//   names by a file that this one was put in the place of while a program had it open. Taken for this file's
//   own, they would give it the other file's latest changes. They are taken away from the names (a log that
//   still holds something is set aside as "<file>-wal-left-DATE", and said); the programs that use them keep
//   them open.
// - The index is missing beside the log while another program has this file open, or the log is missing
//   while its index is in use: it was removed under that program, which goes on with its own. A second index
//   made now would let two programs write one log each by its own index, and lose what the other wrote: the
//   file is not opened (the other programs must end first). A file held by a program while neither stands
//   beside it was moved away from that program's log and index, and is opened.
// Transient states (a program opening or closing the file at that moment, a reader of the file alone for
// the length of one read) are looked at again for a moment before anything is decided.
//
// It opens and closes the file and its index, which would drop the POSIX locks of this process on them: only
// for a process that does not have the file open (StoreWriteGate::isOpenHere).

#include "platform/core/Error.h"

#include <QString>

namespace platform {

class StoreLogFiles {
public:
    // Fails (StoreError::openFailed, saying why and what to do) when the index or the log was removed while
    // another program has the file open; sets another file's log and index aside. Nothing happens for a
    // path where no regular file stands (the store's open says what is wrong with it).
    static VoidResult checkBeforeOpen(const QString& path);
};

} // namespace platform

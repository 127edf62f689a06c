#pragma once
// A folder of the program's that must be the user's own and closed to others (the folders of a library's lock
// in the state folder, the sockets' folder in the runtime folder): what makes one unfit, and how one is
// opened without following a link and, when asked, mended. Mending makes it (mode 0700) when missing,
// replaces what stands in its place when that is this user's and no folder (a link, a file, a FIFO: a link
// goes, not what it leads to), and closes a folder of this user's that gives others more than it may. No
// folder is ever removed, so nothing that another start made meanwhile is lost.

#include "app/shell/startup/FileDescriptor.h"

#include <QString>
#include <optional>
#include <sys/stat.h>

namespace shelvara {

class OwnFolder {
public:
    // What others may do: nothing (the lock's own folder, the sockets' folder), or read but not write (the
    // program's folder above the lock's, so that the 0755 that `mkdir -p` leaves is kept).
    static constexpr mode_t closedToAll = 077;
    static constexpr mode_t closedToWrites = 022;

    // Why a folder with these properties cannot be used; nothing when it is a real folder of this user that
    // gives others none of the permissions `closed`.
    static std::optional<QString> problem(const QString& folder, const struct stat& info,
                                          mode_t closed = closedToAll);
    // The same of the folder at the path, not through a link; `make` makes it first (mode 0700) when missing.
    static std::optional<QString> problemAt(const QString& folder, bool make);
    // Opens the folder named as the last part of `folder` in the open folder `parent`, not through a link,
    // when it is fit (mended first with `mend`); nothing otherwise, the reason in `problem`. Where the file
    // system keeps no modes (vfat, SMB), a folder open to others stays so, and is not used.
    static FileDescriptor open(int parent, const QString& folder, mode_t closed, bool mend, QString* problem);
};

} // namespace shelvara

#pragma once
// The folder that holds a library's lock and the name of its instance's socket: "instance-<key>" in the
// program's folder "shelvara" of the user's state folder, where every start of the library finds them,
// whatever the folders' modes. Opened through no link, as OwnFolder opens a folder; when mended, the state
// folder (the user's choice, only made as `mkdir -p` makes it) is made when missing, the program's folder is
// closed to others' writes and the instance folder to others altogether. What stands in it under a name and
// is no regular file of this user's (a link, a FIFO) can only be a mistake there, and is removed by one start
// at a time.

#include "app/shell/startup/FileDescriptor.h"

#include <QByteArray>
#include <QString>
#include <sys/stat.h>

namespace shelvara {

class InstanceFolder {
public:
    // Opens the folder of the lock at the path (mended first with `mend`); nothing when it cannot be had,
    // the reason in `problem`.
    static FileDescriptor open(const QString& lock, bool mend, QString* problem);
    // Whether what stands in the folder may be read or locked as the program's: a regular file of this user.
    static bool isOwnFile(const struct stat& info);
    // Removes what stands at `name` in the open folder when it is not such a file, while no other start
    // does the same (one that saw the same a moment ago must not remove the file made since). False (the
    // reason in errno) when it stays.
    static bool removeStray(int folder, const QByteArray& name);
};

} // namespace shelvara

#pragma once
// Where the instance of one library is found, and what it is known by. The key of a library is what every
// path to its real file shares and a copy of it does not: the device and inode of the folder that holds the
// file (a link to the folder or to the file, a bind mount of the folder, a path through ".." and the folder
// renamed all share them), and the file's name.

#include <QString>

namespace shelvara {

struct InstanceAddress {
    // The lock, "shelvara/instance-<key>/lock" in the user's state folder ($XDG_STATE_HOME, else
    // ~/.local/state), which every session of the user shares; the socket's name is kept beside it
    // (SocketRecord). Its folders are the program's own, and are mended (InstanceFolder).
    QString lock;
    // The socket this start listens on as the instance, and asks when the one named beside the lock does not
    // answer: named after the key, in the sockets' folder (InstanceSocket::folder()).
    QString socket;
    // The library's key: the instance greets each start with it, and a start hands its request only to an
    // instance of the same library.
    QString library;
    // The library's file, as the store opens it, which the instance holds a lock on too (LibraryFileLock);
    // empty for none.
    QString file = {};

    // For the library of this environment (SHELVARA_GROUP_CONTAINER, else the default folder), by the
    // identity of its real file (links resolved; one that is not there yet: in the real folder). A folder
    // that is not there (that cannot be made) leaves only its path as the key.
    static InstanceAddress ofTheLibrary();
};

} // namespace shelvara

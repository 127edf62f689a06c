#pragma once
// A local socket of an instance, by its path: the system's address for it, whether a process listens there,
// which user the process at the other end of a connection runs as, and the folder that holds the sockets.

#include <QString>
#include <QtGlobal>
#include <optional>
#include <sys/types.h>
#include <sys/un.h>

namespace shelvara {

class InstanceSocket {
public:
    // The longest path a local socket can have (the system's address holds it with its closing zero).
    static constexpr qsizetype pathLimit = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
    // A socket's name: 16 hexadecimal digits of the library's key and ".socket".
    static constexpr qsizetype nameLength = 16 + 7;

    // The folder that holds the sockets: "shelvara" in the user's runtime folder when that folder is the
    // user's own and leaves room for a socket's name, else "shelvara-<user id>" in the temporary folder.
    // Either is checked before each use (OwnFolder), since another user may have made the second first.
    static QString folder();
    // The system's address of a socket at the path; nothing when the path does not fit.
    static std::optional<sockaddr_un> address(const QString& path);
    // Whether a process listens on the socket at the path; one too busy to take the connection at once
    // counts. Only a path where nothing is, or where nothing listens, answers no.
    static bool answers(const QString& path);
    // The user id of the process at the other end of a connected socket (as it was when that process
    // connected or started listening); nothing when the system does not say.
    static std::optional<uid_t> peerUser(qintptr descriptor);
};

} // namespace shelvara

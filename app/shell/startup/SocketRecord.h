#pragma once
// The name of the running instance's socket, in the file "socket" beside the library's lock: every start of
// the library finds it there, whatever its own runtime folder. It holds one whole line naming an absolute
// path that fits a socket's address. It is written whole under a name of its own and put in the name's place
// at once (in the place of whatever stood there: a link is replaced, not followed), so that a start reading
// meanwhile finds one line or the other; and it is read only from a regular file of this user's, in a folder
// private to the user (nothing else there is opened).

#include <QString>
#include <optional>

namespace shelvara {

class SocketRecord {
public:
    // The record beside the lock at the path.
    explicit SocketRecord(const QString& lock);

    const QString& path() const { return m_path; }
    // The socket named, when the lock's folder is private to the user.
    std::optional<QString> read() const;
    // The socket named in the record of the open folder.
    static std::optional<QString> readIn(int folder);
    // Names the socket; false (the reason in `problem`) when it cannot be written.
    bool write(const QString& socket, QString* problem) const;

private:
    QString m_lock;
    QString m_path;
};

} // namespace shelvara

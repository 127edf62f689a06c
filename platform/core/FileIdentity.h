#pragma once
// What every path to a file shares (a link, a bind mount, a move on its disk) and a copy of it does not: its
// device and inode.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace platform {

struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity&) const = default;

    // The file the path names now (links followed), looked at without opening it; none when nothing can be
    // looked at there.
    static std::optional<FileIdentity> at(const QString& path);
    // The file open at the descriptor.
    static std::optional<FileIdentity> of(int descriptor);
};

} // namespace platform

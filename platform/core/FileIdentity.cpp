/*
 * Takes a file's identity from stat on a path or fstat on a descriptor; failure gives nullopt.
 */
#include "platform/core/FileIdentity.h"

#include <QFile>
#include <sys/stat.h>

namespace platform {

std::optional<FileIdentity> FileIdentity::at(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}

std::optional<FileIdentity> FileIdentity::of(int descriptor) {
    struct stat info {};
    // fstat asks about the open file itself, so a rename or removal of its path changes nothing.
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return std::nullopt;
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}

} // namespace platform

/*
 * Checks that a folder is a real directory, belongs to the effective user and has none of the
 * forbidden mode bits, and opens it below a parent that is already open. problem holds the rules;
 * problemAt applies them to a path, open to the descriptor it returns. With mend set, open also
 * makes, replaces or closes up the folder. After each such change to the name it looks again from
 * the start, so the result rests on a fresh look.
 */
#include "app/shell/startup/OwnFolder.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace shelvara {

// The info must come from a call that does not follow links, or from an open descriptor; otherwise
// a link to a folder would pass as one.
std::optional<QString> OwnFolder::problem(const QString& folder, const struct stat& info, mode_t closed) {
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder.").arg(folder);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("The folder %1 belongs to another user (user id %2).")
            .arg(folder)
            .arg(info.st_uid);
    // With closed at 077, mode 0755 leaves 055 and is refused, shown as "0755"; mode 0700 leaves 0
    // and passes.
    if ((info.st_mode & closed) != 0)
        return QStringLiteral("The folder %1 is open to other users (mode %2).")
            .arg(folder)
            .arg(uint(info.st_mode & 0777), 4, 8, QLatin1Char('0'));
    return std::nullopt;
}

std::optional<QString> OwnFolder::problemAt(const QString& folder, bool make) {
    const QByteArray path = QFile::encodeName(folder);
    // A folder that exists already is no failure here: whether it will do is judged below, like a
    // new one.
    if (make && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("The folder %1 cannot be made: %2").arg(folder, qt_error_string(errno));
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return QStringLiteral("The folder %1 cannot be read: %2").arg(folder, qt_error_string(errno));
    return problem(folder, info);
}

FileDescriptor OwnFolder::open(int parent, const QString& folder, mode_t closed, bool mend,
                               QString* problem) {
    // Only the last part of the path is looked up, so parent must be the folder that holds it; the
    // full path serves the messages.
    const QByteArray name = QFile::encodeName(QFileInfo(folder).fileName());
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct stat there {};
        if (::fstatat(parent, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT && mend) {
                // Made now or by another process meanwhile, the folder is not taken on trust: a
                // missing one costs the first of five passes, and the second opens it.
                if (::mkdirat(parent, name.constData(), 0700) == 0 || errno == EEXIST)
                    continue;
                *problem =
                    QStringLiteral("The folder %1 cannot be made: %2").arg(folder, qt_error_string(errno));
                return {};
            }
            *problem =
                error == ENOENT
                    ? QStringLiteral("There is no folder %1.").arg(folder)
                    : QStringLiteral("The folder %1 cannot be read: %2").arg(folder, qt_error_string(error));
            return {};
        }
        // Another user's file is never removed, even with mend. For an own one, EISDIR from the
        // removal means that a folder has taken its place, which the next pass looks at.
        if (!S_ISDIR(there.st_mode)) {
            if (there.st_uid != ::geteuid()) {
                *problem = QStringLiteral("%1 is not a folder, and belongs to another user (user id %2).")
                               .arg(folder)
                               .arg(there.st_uid);
                return {};
            }
            if (!mend) {
                *problem = QStringLiteral("%1 is not a folder.").arg(folder);
                return {};
            }
            // Removed, not followed: a link goes, not what it leads to.
            if (::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT || errno == EISDIR)
                continue;
            *problem = QStringLiteral("%1 is not a folder, and cannot be removed: %2")
                           .arg(folder, qt_error_string(errno));
            return {};
        }
        // O_DIRECTORY and O_NOFOLLOW make the open fail if a file or link was put there since the
        // look above.
        FileDescriptor opened(
            ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!opened || ::fstat(opened.get(), &info) != 0) {
            // Replaced meanwhile: looked at again.
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                continue;
            *problem = QStringLiteral("The folder %1 cannot be read: %2").arg(folder, qt_error_string(errno));
            return {};
        }
        // Opened to others (by a chmod, or made so by mkdir -p): closed again, through the descriptor, so
        // that only the folder just checked changes.
        if (mend && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & closed) != 0 &&
            ::fchmod(opened.get(), info.st_mode & 07777 & ~closed) == 0)
            ::fstat(opened.get(), &info);
        // Judged on the descriptor's info, read again after a mode change: 0755 mended with closed
        // at 077 is now 0700 and passes, while a folder whose mode could not be changed is
        // refused. The call is qualified because the parameter hides the function's name.
        if (const auto why = OwnFolder::problem(folder, info, closed)) {
            *problem = *why;
            return {};
        }
        return opened;
    }
    *problem = QStringLiteral("The folder %1 keeps being replaced.").arg(folder);
    return {};
}

} // namespace shelvara

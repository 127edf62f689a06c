#include "platform/core/OutputFileWriter.h"

#include "platform/core/Localized.h"
#include "platform/core/ProtectedFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemError(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

Error cannotWrite(const QString& path, const QString& reason) {
    return Error(OutputFileError::cannotWrite,
                 Localized::string(QStringLiteral("OutputFileCannotWrite")).arg(path, reason));
}

// What lies at the path, its own kind and not a link's target: nothing (nullopt) or a regular file (its
// status); anything else is refused.
Result<std::optional<struct stat>> examine(const QString& path, const QByteArray& encoded) {
    struct stat status {};
    if (::lstat(encoded.constData(), &status) != 0) {
        if (errno == ENOENT)
            return std::optional<struct stat>();
        return fail(cannotWrite(path, systemError(errno)));
    }
    const auto refuse = [&path](OutputFileError error, const char* key) {
        return fail(Error(error, Localized::string(QLatin1String(key)).arg(path)));
    };
    if (S_ISREG(status.st_mode))
        return std::optional<struct stat>(status);
    if (S_ISDIR(status.st_mode))
        return refuse(OutputFileError::isFolder, "OutputFileIsFolder");
    if (S_ISLNK(status.st_mode))
        return refuse(OutputFileError::isSymbolicLink, "OutputFileIsSymbolicLink");
    if (S_ISFIFO(status.st_mode))
        return refuse(OutputFileError::isFifo, "OutputFileIsFifo");
    if (S_ISSOCK(status.st_mode))
        return refuse(OutputFileError::isSocket, "OutputFileIsSocket");
    return refuse(OutputFileError::isDevice, "OutputFileIsDevice");
}

// Puts the finished temporary file in the path's place: over the regular file that is there, or where
// nothing is without replacing what another program may have put there since.
int moveInPlace(const QByteArray& temporary, const QByteArray& target, bool replacing) {
    if (replacing)
        return ::rename(temporary.constData(), target.constData());
    const int moved =
        ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) // a file system without the flag
        return ::rename(temporary.constData(), target.constData());
    return moved;
}

} // namespace

OutputFileWriter::OutputFileWriter(QString path, Sync sync) : m_path(std::move(path)), m_sync(sync) {}

VoidResult OutputFileWriter::write(const QByteArray& bytes) const {
    return write([&bytes](QIODevice& device) -> VoidResult {
        if (device.write(bytes) != bytes.size())
            return fail(Error::generic(device.errorString()));
        return {};
    });
}

VoidResult OutputFileWriter::write(const Producer& produce) const {
    if (m_path.isEmpty())
        return fail(cannotWrite(m_path, Localized::string(QStringLiteral("OutputFileNoPath"))));
    // A file of a library that the store has open is never written over (nor opened).
    if (ProtectedFiles::contains(m_path))
        return fail(Error(OutputFileError::isLibraryFile,
                          Localized::string(QStringLiteral("OutputFileIsLibrary")).arg(m_path)));
    const QByteArray target = QFile::encodeName(m_path);
    const auto before = examine(m_path, target);
    if (!before)
        return fail(before.error());
    const bool replacing = before->has_value();

    // The new bytes go into a file beside the path, so that it takes the path's place on one file system.
    // A replaced file's permissions carry over; a new file gets the usual ones (0666 less the umask). The
    // file has no name until it is complete (O_TMPFILE), so that a process cut short (killed, say) leaves
    // nothing behind; where the file system cannot make such a file, a hidden temporary file stands in.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).path());
    const mode_t mode = replacing ? 0600 : 0666;
    int descriptor = ::access("/proc/self/fd", X_OK) == 0
                         ? ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode)
                         : -1;
    const bool unnamed = descriptor >= 0;
    QByteArray temporary;
    const auto makeName = [&temporary, &folder] {
        temporary = folder + "/.shelvara-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
    };
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        makeName();
        descriptor =
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0)
        return fail(cannotWrite(m_path, systemError(errno)));

    QFile file;
    const auto discard = [&](const Error& error) {
        if (file.isOpen())
            file.close();
        ::close(descriptor);
        if (!unnamed)
            ::unlink(temporary.constData());
        return fail(error);
    };
    if (!file.open(descriptor, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return discard(cannotWrite(m_path, file.errorString()));
    if (const auto produced = produce(file); !produced)
        return discard(cannotWrite(m_path, produced.error().description()));
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return discard(cannotWrite(m_path, file.errorString()));
    file.close();
    if (replacing && ::fchmod(descriptor, (*before)->st_mode & 0777) != 0)
        return discard(cannotWrite(m_path, systemError(errno)));
    if (m_sync == Sync::toDisk && ::fsync(descriptor) != 0)
        return discard(cannotWrite(m_path, systemError(errno)));

    // Looked at again right before the file takes the path: what was put there meanwhile is refused too.
    const auto now = examine(m_path, target);
    if (!now)
        return discard(now.error());
    if (unnamed) {
        // The complete file is named: at the path itself where nothing is (never replacing what another
        // program may have put there since), else beside it for a moment, to replace the file there whole.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(descriptor);
        int linked = -1;
        for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
            if (now->has_value())
                makeName();
            linked =
                ::linkat(AT_FDCWD, self.constData(), AT_FDCWD,
                         now->has_value() ? temporary.constData() : target.constData(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && (errno != EEXIST || !now->has_value()))
                break;
        }
        if (linked != 0)
            return discard(cannotWrite(m_path, systemError(errno)));
        if (!now->has_value()) {
            ::close(descriptor);
            return {};
        }
    }
    const int closed = ::close(descriptor);
    if (closed != 0) {
        const int number = errno;
        ::unlink(temporary.constData());
        return fail(cannotWrite(m_path, systemError(number)));
    }
    if (moveInPlace(temporary, target, now->has_value()) != 0) {
        const Error error = cannotWrite(m_path, systemError(errno));
        ::unlink(temporary.constData());
        return fail(error);
    }
    return {};
}

} // namespace platform

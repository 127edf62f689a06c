#include "platform/core/OutputFileWriter.h"

#include "platform/core/Localized.h"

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

OutputFileWriter::OutputFileWriter(QString path) : m_path(std::move(path)) {}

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
    const QByteArray target = QFile::encodeName(m_path);
    const auto before = examine(m_path, target);
    if (!before)
        return fail(before.error());
    const bool replacing = before->has_value();

    // The temporary file lies beside the path, so that the rename stays on one file system. A replaced
    // file's permissions carry over; a new file gets the usual ones (0666 less the umask).
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).path());
    QByteArray temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = folder + "/.shelvara-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
        descriptor = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                            replacing ? 0600 : 0666);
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
    if (::fsync(descriptor) != 0)
        return discard(cannotWrite(m_path, systemError(errno)));
    const int closed = ::close(descriptor);
    descriptor = -1;
    if (closed != 0) {
        const int number = errno;
        ::unlink(temporary.constData());
        return fail(cannotWrite(m_path, systemError(number)));
    }

    // Looked at again right before the rename: what was put at the path meanwhile is refused too.
    const auto now = examine(m_path, target);
    if (!now || moveInPlace(temporary, target, now->has_value()) != 0) {
        const Error error = now ? cannotWrite(m_path, systemError(errno)) : now.error();
        ::unlink(temporary.constData());
        return fail(error);
    }
    return {};
}

} // namespace platform

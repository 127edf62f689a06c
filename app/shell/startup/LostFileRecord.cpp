/*
 * Writes, reads and removes a small record that says what became of a library file, named by that
 * file's device and inode. leave fills a temporary file, locks it and renames it into place, then
 * keeps the descriptor in m_left, so the lock lasts as long as the object. read uses that lock as
 * the sign that the writer still runs, and the destructor takes the record away.
 */
#include "app/shell/startup/LostFileRecord.h"

#include "app/shell/startup/InstanceFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shelvara {

namespace {

// A record holds three short lines and a path.
constexpr qsizetype recordLimit = 8192;

QByteArray nameOf(const QString& path) {
    return QFile::encodeName(QFileInfo(path).fileName());
}

QByteArray lossName(LostFileRecord::Loss loss) {
    return loss == LostFileRecord::Loss::moved ? QByteArrayLiteral("moved") : QByteArrayLiteral("replaced");
}

} // namespace

// Goes two levels up from the lock: for a lock at /s/app/k/lock, device 66 and inode 1234, the
// record is /s/app/lost-files/66-1234.
LostFileRecord::LostFileRecord(const QString& lock, LibraryFileLock::Identity file)
    : m_path(QFileInfo(QFileInfo(lock).absolutePath()).absolutePath() +
             QStringLiteral("/lost-files/%1-%2").arg(file.device).arg(file.inode)) {}

// The record at the name is removed only when its device and inode match the descriptor's, since
// another process may have renamed its own over it. m_left closes after this body, so the record
// is still locked while it is unlinked.
LostFileRecord::~LostFileRecord() {
    if (!m_left)
        return;
    QString problem;
    const FileDescriptor folder = InstanceFolder::open(m_path, false, &problem);
    struct stat left {};
    struct stat there {};
    if (folder && ::fstat(m_left.get(), &left) == 0 &&
        ::fstatat(folder.get(), nameOf(m_path).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        left.st_dev == there.st_dev && left.st_ino == there.st_ino)
        ::unlinkat(folder.get(), nameOf(m_path).constData(), 0);
}

bool LostFileRecord::leave(Loss loss, const QString& openedAt, QString* problem) {
    if (m_left)
        return true;
    const QByteArray path = QFile::encodeName(openedAt);
    // The record is split at line ends, so a path with a newline would read back as too many
    // lines; a relative path would mean nothing to another process.
    if (!QDir::isAbsolutePath(openedAt) || path.contains('\n')) {
        *problem = QStringLiteral("%1 cannot be named in %2.").arg(openedAt, m_path);
        return false;
    }
    const FileDescriptor folder = InstanceFolder::open(m_path, true, problem);
    if (!folder)
        return false;
    // For example "4711", "moved" and "/home/u/books.db", each ended by a newline; read counts on
    // that last newline to know the record is whole.
    const QByteArray text =
        QByteArray::number(qint64(::getpid())) + '\n' + lossName(loss) + '\n' + path + '\n';
    const QByteArray name = nameOf(m_path);
    for (int attempt = 0; attempt < 10; ++attempt) {
        // The process id and attempt number keep writers apart; a name already taken, perhaps left
        // by a killed program, only moves on to the next of ten.
        const QByteArray written =
            name + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(attempt);
        FileDescriptor opened(::openat(folder.get(), written.constData(),
                                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (!opened && errno == EEXIST)
            continue;
        // Locked before it is in place: a start never finds the word of a running program unlocked.
        const bool whole = opened && ::flock(opened.get(), LOCK_EX | LOCK_NB) == 0 &&
                           ::write(opened.get(), text.constData(), size_t(text.size())) == text.size();
        // The rename replaces any older record in one step, so a reader finds the old one or the
        // whole new one. The lock belongs to the open file, not to its name, and comes along.
        if (whole && ::renameat(folder.get(), written.constData(), folder.get(), name.constData()) == 0) {
            m_left = std::move(opened);
            return true;
        }
        // Kept before unlinkat, which may change errno.
        const int error = errno;
        if (opened)
            ::unlinkat(folder.get(), written.constData(), 0);
        *problem = QStringLiteral("%1 cannot be written: %2").arg(m_path, qt_error_string(error));
        return false;
    }
    *problem = QStringLiteral("%1 cannot be written.").arg(m_path);
    return false;
}

// Any doubt gives no word rather than an error. The lock tried here is shared, so two starts
// reading at once do not take each other for the writer.
std::optional<LostFileRecord::Word> LostFileRecord::read() const {
    QString problem;
    const FileDescriptor folder = InstanceFolder::open(m_path, false, &problem);
    if (!folder)
        return std::nullopt;
    const QByteArray name = nameOf(m_path);
    // Checked by name before the open, so that nothing but an own file is opened, and again on the
    // descriptor, as the name may have changed hands in between.
    struct stat info {};
    if (::fstatat(folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !InstanceFolder::isOwnFile(info))
        return std::nullopt;
    const FileDescriptor opened(
        ::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened || ::fstat(opened.get(), &info) != 0 || !InstanceFolder::isOwnFile(info))
        return std::nullopt;
    // Its writer runs while it holds the lock; a record whose lock this look could take was left by a program
    // that was killed (the look's own lock goes with the descriptor).
    if (::flock(opened.get(), LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return std::nullopt;
    // One byte over the limit, so a read of 8193 bytes shows that the record is too long instead
    // of cutting it unnoticed.
    QByteArray text(recordLimit + 1, '\0');
    const ssize_t size = ::pread(opened.get(), text.data(), size_t(text.size()), 0);
    if (size <= 0 || size > recordLimit)
        return std::nullopt;
    text.truncate(size);
    // Three ended lines split into four parts, the last one empty; a record cut short in its path
    // has no empty last part and is refused.
    const QList<QByteArray> lines = text.split('\n');
    // Three whole lines: the process, the loss, the path.
    if (lines.size() != 4 || !lines[3].isEmpty())
        return std::nullopt;
    Word word;
    bool number = false;
    word.process = lines[0].toLongLong(&number);
    if (!number || word.process <= 0)
        return std::nullopt;
    if (lines[1] == lossName(Loss::moved))
        word.loss = Loss::moved;
    else if (lines[1] == lossName(Loss::replaced))
        word.loss = Loss::replaced;
    else
        return std::nullopt;
    word.openedAt = QFile::decodeName(lines[2]);
    if (!QDir::isAbsolutePath(word.openedAt))
        return std::nullopt;
    return word;
}

} // namespace shelvara

/*
 * Builds a set of paths of different kinds in one temporary folder, with the links' target in a
 * second one, and records for each what a write to it should lead to. The constructor makes the
 * real file system entries and registers a case only where the entry could be made, or else notes
 * why it was skipped. The snapshots then turn the contents of both folders into text by path, so
 * that a caller can compare the state before and after a write. The destructor undoes the one
 * change that would keep a folder from being removed.
 */
#include "support/OutputPathCases.h"

#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Sums up one entry as text, so that two states compare as strings. It uses lstat, so a link is
// described as itself and not as its target. The mode is in octal with the file type in front: a
// regular file of mode 0640 gives "mode 100640". The inode and time show a replacement even when
// the bytes are the same.
QString describe(const QString& path) {
    struct stat status {};
    if (::lstat(encoded(path).constData(), &status) != 0)
        return QStringLiteral("absent");
    QString text = QStringLiteral("mode %1 inode %2 size %3 time %4.%5")
                       .arg(status.st_mode, 0, 8)
                       .arg(status.st_ino)
                       .arg(status.st_size)
                       .arg(status.st_mtim.tv_sec)
                       .arg(status.st_mtim.tv_nsec);
    if (S_ISLNK(status.st_mode))
        text += QStringLiteral(" -> ") + QFile::symLinkTarget(path);
    // Only regular files are read: opening a FIFO for reading would block until a writer came.
    if (S_ISREG(status.st_mode)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text += QStringLiteral(" sha256 ") +
                    QString::fromLatin1(
                        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return text;
}

// Sets or clears the immutable flag and tells whether the folder is now as asked. The other flags
// are read first and kept. A folder already in the wanted state is not written to, so clearing a
// flag that was never set needs no privilege.
bool setImmutable(const QString& folder, bool immutable) {
    const int descriptor = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done && ((flags & FS_IMMUTABLE_FL) != 0) != immutable) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return done;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

OutputPathCases::OutputPathCases() : m_folder(makeTempDir()), m_outside(makeTempDir()) {
    using Outcome = OutputPathCase::Outcome;
    const QDir folder(m_folder);
    const auto add = [this, &folder](const char* name, const char* file, Outcome outcome,
                                     const char* kind = "") {
        m_cases.push_back({QString::fromLatin1(name), folder.filePath(QString::fromLatin1(file)), outcome,
                           QString::fromLatin1(kind)});
    };
    const auto skip = [this](const char* name, const QString& why) {
        m_skipped.append(QString::fromLatin1(name) + QStringLiteral(" (") + why + u')');
        std::printf("[  SKIPPED ] output path case \"%s\": %s\n", name, qPrintable(why));
    };

    add("new file", "new.png", Outcome::written);

    QImage existing(4, 4, QImage::Format_ARGB32);
    existing.fill(Qt::green);
    existing.save(folder.filePath(QStringLiteral("existing.png")));
    // These permissions are existingMode, 0640: 0400 and 0200 for the owner, 0040 for the group.
    // The two must change together.
    QFile::setPermissions(folder.filePath(QStringLiteral("existing.png")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    add("existing PNG", "existing.png", Outcome::written);

    // A link planted by someone else must not lead the write to its target (nor create a file where a
    // dangling link points).
    const QString target = QDir(m_outside).filePath(QStringLiteral("target.png"));
    // The target lies outside the folder but within the snapshot, so a write that followed the
    // link would show as a changed entry.
    writeFile(target, "the target's own bytes");
    QFile::link(target, folder.filePath(QStringLiteral("link.png")));
    add("symbolic link", "link.png", Outcome::refused, "symbolic link");
    // Nothing is made at the link's target, so a file created through the link would show as a new
    // entry.
    QFile::link(QDir(m_outside).filePath(QStringLiteral("missing.png")),
                folder.filePath(QStringLiteral("dangling.png")));
    add("dangling symbolic link", "dangling.png", Outcome::refused, "symbolic link");

    if (::mkfifo(encoded(folder.filePath(QStringLiteral("fifo.png"))).constData(), 0600) == 0)
        add("FIFO", "fifo.png", Outcome::refused, "FIFO");
    else
        skip("FIFO", QString::fromLocal8Bit(std::strerror(errno)));

    const QByteArray socketPath = encoded(folder.filePath(QStringLiteral("socket.png")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its ending zero, which the zeroed address supplies. On Linux
    // sun_path holds 108 bytes, so a path of 107 bytes fits and one of 108 is skipped.
    if (socketPath.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) {
        skip("socket", QStringLiteral("the folder's path is too long for a socket"));
    } else {
        std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            add("socket", "socket.png", Outcome::refused, "socket");
        else
            skip("socket", QString::fromLocal8Bit(std::strerror(errno)));
        // Closing the descriptor does not remove the name that bind made, so the socket stays in
        // the folder for the case.
        if (socket >= 0)
            ::close(socket);
    }

    folder.mkdir(QStringLiteral("folder.png"));
    add("folder", "folder.png", Outcome::refused, "folder");

    // A node of the null device in the test's own folder: replacing it is what happened to /dev/null.
    if (::geteuid() != 0)
        skip("device node", QStringLiteral("the tests do not run as root"));
    else if (::mknod(encoded(folder.filePath(QStringLiteral("device.png"))).constData(), S_IFCHR | 0666,
                     makedev(1, 3)) != 0)
        skip("device node", QString::fromLocal8Bit(std::strerror(errno)));
    else
        add("device node", "device.png", Outcome::refused, "device");

    const QString readOnly = folder.filePath(QStringLiteral("read-only"));
    // The folder is made writable and then closed off by its mode. For an ordinary user access()
    // then fails and the case is added at once; for the superuser it succeeds, so the case depends
    // on the immutable flag.
    folder.mkdir(QStringLiteral("read-only"));
    ::chmod(encoded(readOnly).constData(), 0555);
    // The superuser writes in any folder whatever its mode, but not in one marked immutable.
    if (::access(encoded(readOnly).constData(), W_OK) == 0 && !setImmutable(readOnly, true))
        skip("file in a read-only folder", QStringLiteral("the tests run as root and the folder cannot be "
                                                          "marked immutable here"));
    else
        add("file in a read-only folder", "read-only/new.png", Outcome::failed);
}

// Even the superuser cannot remove an immutable folder or what is in it, so the flag must go
// before any clean-up.
OutputPathCases::~OutputPathCases() {
    setImmutable(m_folder + QStringLiteral("/read-only"), false);
}

OutputPathCases::Snapshot OutputPathCases::snapshot() const {
    Snapshot entries;
    // entryList() does not go into subfolders, so the read-only folder is listed as a root of its
    // own. QDir::System brings in the FIFO, the socket, the device and the dangling link, which
    // would otherwise be left out.
    for (const QString& root : QStringList{m_folder, m_folder + QStringLiteral("/read-only"), m_outside}) {
        const QDir folder(root);
        for (const QString& name :
             folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            entries[folder.filePath(name).toStdString()] = describe(folder.filePath(name)).toStdString();
    }
    return entries;
}

// The keys are built with filePath(), as the cases' paths are, so they match. Erasing a path that
// is absent does nothing, so a snapshot from before a new file is written equals one from after
// it.
OutputPathCases::Snapshot OutputPathCases::snapshotWithout(const OutputPathCase& entry) const {
    Snapshot entries = snapshot();
    entries.erase(entry.path.toStdString());
    return entries;
}

} // namespace testsupport

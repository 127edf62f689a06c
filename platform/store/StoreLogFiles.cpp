#include "platform/store/StoreLogFiles.h"

#include "platform/core/Clock.h"
#include "platform/store/StoreError.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// SQLite's locks (its unix file locking): a program that has a file open in WAL mode holds a read lock on
// the file's shared bytes for as long as it has it open, and one on the index's "in use" byte.
constexpr off_t lockBytes = 0x40000000; // the pending byte, then the reserved byte and the shared bytes
constexpr off_t lockLength = 2 + 510;
constexpr off_t indexInUseByte = 128;

// Whether another process holds a lock that a write lock on those bytes of the open file would meet.
bool heldByOthers(int descriptor, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(descriptor, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

struct LogState {
    bool fileHeld = false;
    bool indexExists = false;
    bool indexHeld = false;
    struct stat index {};
    bool logExists = false;
    qint64 logSize = 0;
};

// One look: the index first, then the file, as a program takes them in the other order (the file, then the
// index) and lets them go in this one: an index seen in use by a program that is still opening the file, or
// is using it, goes with the file held.
LogState lookAt(int file, const QByteArray& index, const QByteArray& log) {
    LogState state;
    if (::lstat(index.constData(), &state.index) == 0 && S_ISREG(state.index.st_mode)) {
        state.indexExists = true;
        const int descriptor = ::open(index.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor >= 0) {
            state.indexHeld = heldByOthers(descriptor, indexInUseByte, 1);
            ::close(descriptor);
        }
    }
    state.fileHeld = heldByOthers(file, lockBytes, lockLength);
    struct stat info {};
    if (::lstat(log.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        state.logExists = true;
        state.logSize = qint64(info.st_size);
    }
    return state;
}

// Whether a program that uses the index has the file itself open, by the system's table of locks (the
// programs that hold the index's "in use" byte) and their open files: a program that closed a descriptor of
// the file dropped its lock on the file, though it still uses both. None where they cannot be seen.
// The other processes that hold a POSIX lock on the file (on the byte `byte` only, when one is given), by
// the system's table of locks; none where it cannot be read.
std::optional<QSet<qint64>> lockHolders(const struct stat& file, std::optional<qint64> byte = std::nullopt) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray lockedFile = QString::asprintf("%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                                                    static_cast<unsigned long long>(file.st_ino))
                                      .toLatin1();
    QSet<qint64> holders;
    // "1: POSIX  ADVISORY  READ 1234 fe:00:1234567 128 128"; a lock waited for is marked "->".
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || fields[1] != "POSIX" || fields[5] != lockedFile)
            continue;
        bool valid = false;
        const qint64 pid = fields[4].toLongLong(&valid);
        const qint64 start = fields[6].toLongLong();
        const qint64 end = fields[7] == "EOF" ? LLONG_MAX : fields[7].toLongLong();
        if (valid && pid != ::getpid() && (!byte || (start <= *byte && *byte <= end)))
            holders.insert(pid);
    }
    return holders;
}

std::optional<bool> indexUsersHaveTheFileOpen(const struct stat& index, const struct stat& file) {
    const QSet<qint64> users = lockHolders(index, indexInUseByte).value_or(QSet<qint64>());
    if (users.isEmpty())
        return std::nullopt;
    for (const qint64 pid : std::as_const(users)) {
        const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd";
        DIR* descriptors = ::opendir(folder.constData());
        // Files that cannot be looked at are taken for the file itself.
        if (!descriptors)
            return true;
        bool found = false;
        while (const dirent* entry = ::readdir(descriptors)) {
            struct stat info {};
            if (entry->d_name[0] != '.' &&
                ::stat(QByteArray(folder + '/' + entry->d_name).constData(), &info) == 0 &&
                info.st_dev == file.st_dev && info.st_ino == file.st_ino) {
                found = true;
                break;
            }
        }
        ::closedir(descriptors);
        if (found)
            return true;
    }
    return false;
}

// The programs of other processes that hold SQLite's locks on the file, by the system's table of locks, each
// as "NAME (process PID)", and whether any of them is a Shelvara program.
struct Holders {
    QStringList named;
    bool shelvara = false;
    bool others = false;
};

Holders holdersOf(const struct stat& file) {
    Holders holders;
    const QSet<qint64> pids = lockHolders(file).value_or(QSet<qint64>());
    QList<qint64> sorted(pids.begin(), pids.end());
    std::sort(sorted.begin(), sorted.end());
    for (const qint64 pid : std::as_const(sorted)) {
        // The program's own name (its first argument, without its folder), as the user started it.
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QString name;
        if (commandLine.open(QIODevice::ReadOnly))
            name = QFile::decodeName(commandLine.read(4096).split('\0').value(0)).section(u'/', -1);
        if (name.isEmpty())
            name = QStringLiteral("a program");
        if (name.startsWith(QLatin1String("shelvara")))
            holders.shelvara = true;
        else
            holders.others = true;
        holders.named.append(QStringLiteral("%1 (process %2)").arg(name).arg(pid));
    }
    return holders;
}

enum class Verdict { fine, foreign, unsure, indexRemoved, logRemoved, bothRemoved };

Verdict verdictOf(const LogState& state, const struct stat& file) {
    // In use, and by nobody who holds the file: confirmed by what the programs that use it have open.
    if (state.indexHeld && !state.fileHeld) {
        const std::optional<bool> users = indexUsersHaveTheFileOpen(state.index, file);
        return !users ? Verdict::unsure : *users ? Verdict::fine : Verdict::foreign;
    }
    // With neither here, the programs that hold the file keep theirs elsewhere: beside another name of it
    // (which writers refuse for its second name), or, where it has no other, it moved away with them and came
    // back alone.
    if (!state.indexExists && state.fileHeld)
        return state.logExists     ? Verdict::indexRemoved
               : file.st_nlink > 1 ? Verdict::fine
                                   : Verdict::bothRemoved;
    if (state.indexHeld && !state.logExists)
        return Verdict::logRemoved;
    return Verdict::fine;
}

void sayAside(const QString& message) {
    const QString program = QCoreApplication::applicationName();
    std::fprintf(stderr, "%s: %s\n", qPrintable(program.isEmpty() ? QStringLiteral("shelvara") : program),
                 qPrintable(message));
    std::fflush(stderr);
}

// Takes another file's index and log away from the names; the programs that use them keep them open. Why
// they still stand there, when they could not be taken away (a folder that takes no change).
std::optional<QString> setAside(const QByteArray& index, const struct stat& seen, const QByteArray& log) {
    const auto failure = [](const QByteArray& name) {
        return QStringLiteral("%1: %2").arg(QFile::decodeName(name),
                                            QString::fromLocal8Bit(std::strerror(errno)));
    };
    struct stat info {};
    if (::lstat(index.constData(), &info) == 0 && info.st_dev == seen.st_dev && info.st_ino == seen.st_ino &&
        ::unlink(index.constData()) != 0)
        return failure(index);
    if (::lstat(log.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    if (info.st_size == 0)
        return ::unlink(log.constData()) == 0 ? std::nullopt : std::optional<QString>(failure(log));
    const QByteArray aside = log + "-left-" + Clock::now().toString(u"yyyyMMdd-HHmmss"_qs).toLatin1();
    if (::rename(log.constData(), aside.constData()) != 0)
        return failure(log);
    sayAside(
        QStringLiteral("%1 was the log of another file, which was put in the place of the library while a "
                       "program had it open: set aside as %2")
            .arg(QFile::decodeName(log), QFile::decodeName(aside)));
    return std::nullopt;
}

} // namespace

VoidResult StoreLogFiles::checkBeforeOpen(const QString& path) {
    // Where SQLite names the log and index: beside the file that links at the path lead to.
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return {};
    const QByteArray file(resolved);
    const QByteArray index = file + "-shm";
    const QByteArray log = file + "-wal";
    const int descriptor = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return {};
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return {};
    }
    // A verdict other than "fine" must hold for several looks in a row over a moment: a program opening or
    // closing the file, or reading it alone for one read, passes through such states.
    constexpr int looksInARow = 3;
    constexpr int mostLooks = 20;
    constexpr std::chrono::milliseconds between{50};
    Verdict verdict = Verdict::fine;
    LogState state;
    int inARow = 0;
    for (int looked = 0; looked < mostLooks; ++looked) {
        state = lookAt(descriptor, index, log);
        const Verdict now = verdictOf(state, info);
        if (now == Verdict::fine) {
            verdict = now;
            break;
        }
        inARow = now == verdict ? inARow + 1 : 1;
        verdict = now;
        if (inARow >= looksInARow)
            break;
        std::this_thread::sleep_for(between);
    }
    ::close(descriptor);
    const QString name = QFile::decodeName(file);
    switch (verdict) {
    case Verdict::fine:
        return {};
    case Verdict::foreign:
        if (const auto standing = setAside(index, state.index, log))
            return fail(
                Error(StoreError::logInUse,
                      QStringLiteral("%1 and %2 belong to another file, which was put in the place of "
                                     "the library while a program had it open, and cannot be moved "
                                     "away (%3). Shelvara does not take them for the library's own: "
                                     "move them away together (and keep them), then try again.")
                          .arg(QFile::decodeName(log), QFile::decodeName(index), *standing)));
        return {};
    case Verdict::unsure:
        return fail(
            Error(StoreError::logInUse,
                  QStringLiteral("%1 is in use by programs that do not hold the library file %2 (another "
                                 "file was put in its place while they had it open, it seems)%3. Shelvara "
                                 "does not take that log for the library's own: end those programs, then "
                                 "try again.")
                      .arg(QFile::decodeName(index), name, [&state] {
                          const QStringList named = holdersOf(state.index).named;
                          return named.isEmpty() ? QString()
                                                 : QStringLiteral(": ") + named.join(QStringLiteral(", "));
                      }())));
    case Verdict::indexRemoved:
    case Verdict::logRemoved:
    case Verdict::bothRemoved: {
        const Holders holders = holdersOf(info);
        const QString who = holders.named.isEmpty() ? QStringLiteral("the programs that have it open")
                                                    : holders.named.join(QStringLiteral(", "));
        // Where both went, the file went with them and came back alone: a Shelvara program that holds it
        // lost it, and said where what it saved is.
        const bool both = verdict == Verdict::bothRemoved;
        const QString theirs = both ? QStringLiteral("each has said where what it saved is")
                                    : QStringLiteral("each puts what it saved into the file as it ends");
        QString advice;
        if (holders.shelvara && !holders.others)
            advice = QStringLiteral("quit those Shelvara programs (%1), then try again").arg(theirs);
        else if (holders.shelvara)
            advice =
                QStringLiteral("quit those programs (of the Shelvara ones, %1), then try again").arg(theirs);
        else
            advice = QStringLiteral("end those programs, which are not Shelvara's (a reader such as sqlite3 "
                                    "or a backup tool), then try again");
        const QString what =
            both
                ? QStringLiteral(
                      "%1 and %2, the index and log of the library file %3, were removed, or moved "
                      "away with the file, which was put back without them,")
                      .arg(QFile::decodeName(index), QFile::decodeName(log), name)
                : QStringLiteral("%1, the %2 of the library file %3, was removed")
                      .arg(QFile::decodeName(verdict == Verdict::indexRemoved ? index : log),
                           verdict == Verdict::indexRemoved ? QStringLiteral("index") : QStringLiteral("log"),
                           name);
        return fail(
            Error(StoreError::logInUse,
                  QStringLiteral("%1 while other programs had the library open: %2. Shelvara does not "
                                 "open the library beside them, which would damage it: %3.")
                      .arg(what, who, advice)));
    }
    }
    return {};
}

} // namespace platform

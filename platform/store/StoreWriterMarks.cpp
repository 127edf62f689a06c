#include "platform/store/StoreWriterMarks.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace platform {

namespace {

QString marksFolder(const QString& storePath) {
    return storePath + QStringLiteral("-writers");
}

QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Said once per process, as the program's other notes on standard error.
void sayOnce(const QString& message) {
    static std::atomic<bool> said{false};
    if (said.exchange(true))
        return;
    const QString program = QCoreApplication::applicationName();
    std::fprintf(stderr, "%s: %s\n", qPrintable(program.isEmpty() ? QStringLiteral("shelvara") : program),
                 qPrintable(message));
    std::fflush(stderr);
}

// The folder opened without following a link, so that nothing put in its place afterwards is used through
// the descriptor: only when it is a real folder of this user's own that they alone may write (another user
// who may write it could remove a mark, or leave what a look at the marks must then skip). Else -1, and
// `problem` says what it is instead (empty when it is missing).
int openFolder(const QByteArray& folder, QString& problem) {
    problem.clear();
    const int descriptor =
        ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (descriptor < 0) {
        const int error = errno;
        if (::lstat(folder.constData(), &info) != 0)
            problem =
                errno == ENOENT ? QString() : QStringLiteral("not readable (%1)").arg(systemErrorText(error));
        else if (S_ISLNK(info.st_mode))
            problem = QStringLiteral("a symbolic link");
        else if (!S_ISDIR(info.st_mode))
            problem = QStringLiteral("not a folder");
        else
            problem = QStringLiteral("not readable (%1)").arg(systemErrorText(error));
        return -1;
    }
    const auto mode = [&] { return QString::number(info.st_mode & 07777, 8).rightJustified(4, u'0'); };
    if (::fstat(descriptor, &info) != 0)
        problem = QStringLiteral("not readable (%1)").arg(systemErrorText(errno));
    else if (info.st_uid != ::geteuid())
        problem = QStringLiteral("owned by another user (user id %1)").arg(info.st_uid);
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        problem = QStringLiteral("writable by other users (mode %1)").arg(mode());
    else if ((info.st_mode & S_IRWXU) != S_IRWXU)
        problem = QStringLiteral("closed to its owner (mode %1)").arg(mode());
    if (!problem.isEmpty()) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Why writers cannot make the missing marks folder, when the library folder does not let them.
QString missingFolderProblem(const QString& storePath) {
    const QByteArray library = QFile::encodeName(QFileInfo(storePath).absolutePath());
    if (::faccessat(AT_FDCWD, library.constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return {};
    return QStringLiteral("missing, and the library folder does not let it be made (%1)")
        .arg(systemErrorText(errno));
}

QString unnoticedEnd(const QString& folder, int error) {
    return QStringLiteral(
               "no mark of this program can be made in %1 (%2): were it to end without letting the "
               "library go, that would go unnoticed")
        .arg(folder, systemErrorText(error));
}

// Removes the entry when it is still the file held open, never what was put in its place.
void unlinkHeld(int folder, const QByteArray& name, int descriptor) {
    struct stat held {};
    struct stat named {};
    if (::fstat(descriptor, &held) == 0 &&
        ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlinkat(folder, name.constData(), 0);
}

// The marks this process holds (folder, name, descriptor). A process that ends normally (main returns, exit)
// lets its stores go, whether or not it released what held them: its marks are removed on the way out. Only
// an end that skips that (a crash, a kill) leaves them. Never destroyed, so that a mark let go by a static
// object's destructor finds it still there.
struct HeldMarks {
    std::mutex mutex;
    std::set<std::tuple<int, QByteArray, int>> marks;
    // The marks folders (device, inode) whose marks are left in place when let go (keepHeld).
    std::set<std::pair<dev_t, ino_t>> keptFolders;

    bool keeps(int folder) const {
        struct stat info {};
        return !keptFolders.empty() && ::fstat(folder, &info) == 0 &&
               keptFolders.contains({info.st_dev, info.st_ino});
    }
};

HeldMarks& heldMarks() {
    static HeldMarks* held = [] {
        auto* made = new HeldMarks();
        std::atexit(&StoreWriterMarks::letGoHeld);
        return made;
    }();
    return *held;
}

QByteArray randomSuffix() {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(6, '\0');
    for (char& letter : suffix)
        letter = letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return suffix;
}

} // namespace

StoreWriterMarks::Mark::Mark(int folder, QByteArray name, int descriptor)
    : m_folder(folder), m_name(std::move(name)), m_descriptor(descriptor) {
    HeldMarks& held = heldMarks();
    std::lock_guard lock(held.mutex);
    held.marks.emplace(m_folder, m_name, m_descriptor);
}

StoreWriterMarks::Mark::~Mark() {
    // Gone before it is unlocked, so that nobody takes it for abandoned (unless it is to be).
    bool kept = false;
    {
        HeldMarks& held = heldMarks();
        std::lock_guard lock(held.mutex);
        held.marks.erase({m_folder, m_name, m_descriptor});
        kept = held.keeps(m_folder);
    }
    if (!kept)
        unlinkHeld(m_folder, m_name, m_descriptor);
    ::close(m_descriptor);
    ::close(m_folder);
}

void StoreWriterMarks::letGoHeld() {
    HeldMarks& held = heldMarks();
    std::lock_guard lock(held.mutex);
    for (const auto& [folder, name, descriptor] : held.marks)
        if (!held.keeps(folder))
            unlinkHeld(folder, name, descriptor);
}

void StoreWriterMarks::keepHeld(const QString& storePath) {
    struct stat info {};
    if (::stat(QFile::encodeName(marksFolder(storePath)).constData(), &info) != 0)
        return;
    HeldMarks& held = heldMarks();
    std::lock_guard lock(held.mutex);
    held.keptFolders.emplace(info.st_dev, info.st_ino);
}

std::unique_ptr<StoreWriterMarks::Mark> StoreWriterMarks::hold(const QString& storePath) {
    const QString folderPath = marksFolder(storePath);
    const QByteArray folderName = QFile::encodeName(folderPath);
    QString problem;
    int folder = -1;
    if (::mkdir(folderName.constData(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        problem = missingFolderProblem(storePath);
        if (problem.isEmpty()) {
            sayOnce(unnoticedEnd(folderPath, error));
            return nullptr;
        }
    } else {
        folder = openFolder(folderName, problem);
    }
    if (folder < 0) {
        sayOnce(
            QStringLiteral("%1 cannot hold the marks of the programs that write the library: it is %2. No "
                           "mark of this program is made, so Shelvara checks the whole library at each "
                           "start while the folder stays so")
                .arg(folderPath, problem.isEmpty() ? QStringLiteral("missing") : problem));
        return nullptr;
    }
    // Made under a hidden name and locked before it is given its own, so that it is never seen unlocked.
    QByteArray made;
    int descriptor = -1;
    for (int attempt = 0; attempt < 8 && descriptor < 0; ++attempt) {
        made = ".new-" + randomSuffix();
        descriptor = ::openat(folder, made.constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0) {
        sayOnce(unnoticedEnd(folderPath, errno));
        ::close(folder);
        return nullptr;
    }
    const QByteArray named = QByteArray::number(qint64(::getpid())) + '-' + made.right(6);
    const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    const int lockError = errno;
    if (::renameat(folder, made.constData(), folder, named.constData()) != 0) {
        sayOnce(unnoticedEnd(folderPath, errno));
        ::unlinkat(folder, made.constData(), 0);
        ::close(descriptor);
        ::close(folder);
        return nullptr;
    }
    if (!locked) {
        // Left unlocked, it is taken for the mark of an unclean end, which is all that can be said of this
        // one.
        sayOnce(
            QStringLiteral("the mark %1/%2 cannot be locked (%3): it is left as that of an unclean end, so "
                           "Shelvara checks the whole library at its next start")
                .arg(folderPath, QFile::decodeName(named), systemErrorText(lockError)));
        ::close(descriptor);
        ::close(folder);
        return nullptr;
    }
    return std::unique_ptr<Mark>(new Mark(folder, named, descriptor));
}

StoreWriterMarks::Survey StoreWriterMarks::survey(const QString& storePath) {
    Survey survey;
    const QString folderPath = marksFolder(storePath);
    const int folder = openFolder(QFile::encodeName(folderPath), survey.unusable);
    if (folder < 0) {
        // Missing, it is made by the first writer, unless the library folder does not let it be.
        if (survey.unusable.isEmpty())
            survey.unusable = missingFolderProblem(storePath);
        if (!survey.unusable.isEmpty())
            survey.unusable = QStringLiteral("%1 is %2").arg(folderPath, survey.unusable);
        return survey;
    }
    const int listed = ::dup(folder);
    DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        survey.unusable = QStringLiteral("%1 cannot be read (%2)").arg(folderPath, systemErrorText(errno));
        ::close(folder);
        return survey;
    }
    while (const dirent* entry = ::readdir(entries)) {
        // Hidden names are marks being made (and "." and "..").
        if (entry->d_name[0] == '.')
            continue;
        const QString path = folderPath + u'/' + QFile::decodeName(entry->d_name);
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // let go meanwhile
        if (!S_ISREG(info.st_mode)) {
            survey.skipped.append(path);
            continue;
        }
        // Neither following a link nor waiting, should something else have been put in its place since.
        const int descriptor =
            ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) {
            if (errno != ENOENT)
                survey.skipped.append(path);
            continue;
        }
        if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
            survey.skipped.append(path);
        else if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            survey.abandoned.append(path);
        ::close(descriptor);
    }
    ::closedir(entries);
    ::close(folder);
    survey.abandoned.sort();
    survey.skipped.sort();
    return survey;
}

void StoreWriterMarks::remove(const QStringList& marks) {
    QMap<QString, QStringList> byFolder;
    for (const QString& mark : marks) {
        const QFileInfo info(mark);
        byFolder[info.path()].append(info.fileName());
    }
    for (auto [folderPath, names] : byFolder.asKeyValueRange()) {
        QString problem;
        const int folder = openFolder(QFile::encodeName(folderPath), problem);
        if (folder < 0)
            continue;
        for (const QString& name : names) {
            const QByteArray entry = QFile::encodeName(name);
            struct stat info {};
            if (!entry.startsWith('.') &&
                ::fstatat(folder, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(info.st_mode))
                ::unlinkat(folder, entry.constData(), 0);
        }
        ::close(folder);
    }
}

} // namespace platform

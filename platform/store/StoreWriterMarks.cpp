#include "platform/store/StoreWriterMarks.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString marksFolder(const QString& storePath) {
    return storePath + QStringLiteral("-writers");
}

// The marks this process holds. A process that ends normally (main returns, exit) lets its stores go,
// whether or not it released what held them: its marks are removed on the way out. Only an end that skips
// that (a crash, a kill) leaves them. Never destroyed, so that a mark let go by a static object's destructor
// finds it still there.
struct HeldMarks {
    std::mutex mutex;
    std::set<QByteArray> marks;
};

HeldMarks& heldMarks() {
    static HeldMarks* held = [] {
        auto* made = new HeldMarks();
        std::atexit([] {
            std::lock_guard lock(heldMarks().mutex);
            for (const QByteArray& mark : heldMarks().marks)
                ::unlink(mark.constData());
        });
        return made;
    }();
    return *held;
}

} // namespace

StoreWriterMarks::Mark::Mark(QString path, int descriptor)
    : m_path(std::move(path)), m_descriptor(descriptor) {
    HeldMarks& held = heldMarks();
    std::lock_guard lock(held.mutex);
    held.marks.insert(QFile::encodeName(m_path));
}

StoreWriterMarks::Mark::~Mark() {
    // Gone before it is unlocked, so that nobody takes it for abandoned.
    const QByteArray name = QFile::encodeName(m_path);
    {
        HeldMarks& held = heldMarks();
        std::lock_guard lock(held.mutex);
        held.marks.erase(name);
    }
    ::unlink(name.constData());
    ::close(m_descriptor);
}

std::unique_ptr<StoreWriterMarks::Mark> StoreWriterMarks::hold(const QString& storePath) {
    const QString folder = marksFolder(storePath);
    const QByteArray folderName = QFile::encodeName(folder);
    if (::mkdir(folderName.constData(), 0700) != 0 && errno != EEXIST)
        return nullptr;
    // Made under a hidden name and locked before it is given its own, so that it is never seen unlocked.
    QByteArray made = folderName + "/.new-XXXXXX";
    const int descriptor = ::mkostemp(made.data(), O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    const QByteArray named = folderName + '/' + QByteArray::number(qint64(::getpid())) + '-' + made.right(6);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ::rename(made.constData(), named.constData()) != 0) {
        ::unlink(made.constData());
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<Mark>(new Mark(QFile::decodeName(named), descriptor));
}

QStringList StoreWriterMarks::abandoned(const QString& storePath) {
    const QDir folder(marksFolder(storePath));
    QStringList found;
    // Hidden names are marks being made.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(name);
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            continue; // let go meanwhile
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            found.append(path);
        ::close(descriptor);
    }
    return found;
}

void StoreWriterMarks::remove(const QStringList& marks) {
    for (const QString& mark : marks)
        QFile::remove(mark);
}

} // namespace platform

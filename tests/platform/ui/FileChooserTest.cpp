#include "platform/ui/DesktopServices.h"
#include "platform/ui/NameOnlyFileIconProvider.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPointer>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Every open of the files, by anything, while it lives (inotify's IN_OPEN: whatever descriptor it gives).
class OpenWatch {
public:
    explicit OpenWatch(const QStringList& files) : m_descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const QString& file : files) {
            const int watch = ::inotify_add_watch(m_descriptor, QFile::encodeName(file).constData(), IN_OPEN);
            if (watch >= 0)
                m_files[watch] = file;
        }
        m_watching = m_descriptor >= 0 && int(m_files.size()) == files.size();
    }
    ~OpenWatch() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool watching() const { return m_watching; }
    // The files opened since the last call (each once, in the order first opened, joined by commas). The
    // kernel queues an event as the open is made, so whatever returned from an open before the call is in it.
    std::string opened() {
        QStringList files;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(m_descriptor, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) && m_files.contains(event->wd) &&
                    !files.contains(m_files[event->wd]))
                    files.append(m_files[event->wd]);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return files.join(QStringLiteral(", ")).toStdString();
    }

private:
    int m_descriptor;
    std::map<int, QString> m_files;
    bool m_watching = false;
};

// A POSIX record lock of this process on the file's first page, through a descriptor of its own, as SQLite
// holds its locks on the library (on other bytes): any other descriptor of the file that the process closes
// drops it.
class HeldRecordLock {
public:
    explicit HeldRecordLock(const QString& path)
        : m_descriptor(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = 4096;
        m_locked = m_descriptor >= 0 && ::fcntl(m_descriptor, F_SETLK, &lock) == 0;
    }
    ~HeldRecordLock() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    HeldRecordLock(const HeldRecordLock&) = delete;
    HeldRecordLock& operator=(const HeldRecordLock&) = delete;

    bool locked() const { return m_locked; }

private:
    int m_descriptor;
    bool m_locked = false;
};

// Whether another process finds the file write-locked by this one (record locks are the process's: only
// another process sees them).
bool lockedByThisProcess(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls safe after a fork of a threaded process.
        const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        struct flock probe {};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        const bool held = descriptor >= 0 && ::fcntl(descriptor, F_GETLK, &probe) == 0 &&
                          probe.l_type == F_WRLCK && probe.l_pid == self;
        ::_exit(held ? 0 : 1);
    }
    if (child < 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder as the library's is while a program has it open: `library.sqlite` (SQLite's own file: no pattern
// of the MIME database names it, so only its first bytes could tell its type) with its `-wal` and `-shm`,
// held open by a connection in WAL mode, beside a file without an extension, a CSV file and a folder.
struct LibraryFolder {
    QString path;
    QString library;
    QString wal;
    QString shm;
    QString bare;
    QString csv;
    QString subfolder;
    sqlite3* database = nullptr;

    explicit LibraryFolder(const QString& folder)
        : path(folder), library(folder + QStringLiteral("/library.sqlite")),
          wal(library + QStringLiteral("-wal")), shm(library + QStringLiteral("-shm")),
          bare(folder + QStringLiteral("/library")), csv(folder + QStringLiteral("/books.csv")),
          subfolder(folder + QStringLiteral("/covers")) {}
    ~LibraryFolder() { sqlite3_close(database); }
    LibraryFolder(const LibraryFolder&) = delete;
    LibraryFolder& operator=(const LibraryFolder&) = delete;

    bool make() {
        const bool stored = sqlite3_open(QFile::encodeName(library).constData(), &database) == SQLITE_OK &&
                            sqlite3_exec(database,
                                         "PRAGMA journal_mode=WAL; CREATE TABLE books(title TEXT);"
                                         "INSERT INTO books VALUES('Dune');",
                                         nullptr, nullptr, nullptr) == SQLITE_OK;
        return stored && QFileInfo(wal).size() > 0 && QFileInfo::exists(shm) &&
               writeFile(bare, "Title,Author\nDune,Frank Herbert\n") &&
               writeFile(csv, "Title,Author\nDune,Frank Herbert\n") && QDir().mkpath(subfolder);
    }
    QStringList files() const { return {library, wal, shm, bare, csv}; }
};

// The type the chooser's model shows for the file, once it has gathered it (empty until then).
std::string shownType(QFileSystemModel& model, const QString& path) {
    const QModelIndex index = model.index(path);
    return index.isValid() ? model.type(index).toStdString() : std::string();
}

std::string typeNamed(const QString& mimeType) {
    return QMimeDatabase().mimeTypeForName(mimeType).comment().toStdString();
}

// Opens a chooser in the folder, lets it list the folder (under its CSV filter, then "All files"), with its
// entries' types and icons, in both its views, sorted by type, its name completed, the library's file
// selected; then turns it down, and waits for its answer and its end.
void listInChooser(const LibraryFolder& folder, const std::function<void()>& openChooser,
                   std::optional<std::optional<QString>>& answer) {
    openChooser();
    QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(testsupport::shownFileChooser());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->directory().absolutePath(), folder.path);
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_TRUE(model);
    // An entry's type is set as its information is gathered, together with its icon: once every entry
    // shows one, every entry was described (a file's description is what would have read it).
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shownType(*model, folder.csv).empty(); }));
    const QString everything = QStringLiteral("All files (*)");
    dialog->selectNameFilter(everything);
    ASSERT_EQ(dialog->selectedNameFilter(), everything);
    const QStringList entries = folder.files() << folder.subfolder;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto described = [&](const QString& entry) { return !shownType(*model, entry).empty(); };
        return std::ranges::all_of(entries, described) &&
               model->rowCount(model->index(folder.path)) == entries.size();
    }));
    const std::string bytes = typeNamed(QStringLiteral("application/octet-stream"));
    for (const QString& file : {folder.library, folder.wal, folder.shm, folder.bare})
        EXPECT_EQ(shownType(*model, file), bytes) << file.toStdString();
    EXPECT_EQ(shownType(*model, folder.csv), typeNamed(QStringLiteral("text/csv")));
    EXPECT_EQ(shownType(*model, folder.subfolder), "Folder");
    for (const QString& entry : entries)
        EXPECT_FALSE(model->fileIcon(model->index(entry)).isNull()) << entry.toStdString();

    // What a user does next looks at the same entries: the details with their Type column, sorted by it,
    // the name's completion, an entry chosen.
    dialog->setViewMode(QFileDialog::Detail);
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
        details->sortByColumn(2, Qt::AscendingOrder);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->clear();
    QTest::keyClicks(name, QStringLiteral("lib"));
    testsupport::drainMainQueue();
    dialog->selectFile(folder.library);
    testsupport::drainMainQueue();
    dialog->reject();
    EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value() && !dialog; }));
}

} // namespace

// What a chooser shows of a folder is told by the entries' names: the library's file, its log and the log's
// index, and a file without an extension are described without being opened, so the record locks SQLite holds
// on them in this process stay. Qt's own description of them reads their first bytes, opening and closing
// them.
TEST(FileChooser, ListingTheLibrarysFolderOpensNoFileInIt) {
    testsupport::StandardFolders folders;
    LibraryFolder folder(folders.documents);
    ASSERT_TRUE(folder.make());
    const HeldRecordLock lock(folder.library);
    ASSERT_TRUE(lock.locked());
    ASSERT_TRUE(lockedByThisProcess(folder.library));
    OpenWatch watch(folder.files());
    ASSERT_TRUE(watch.watching());
    const QStringList filters{QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")};

    std::optional<std::optional<QString>> opened;
    ASSERT_NO_FATAL_FAILURE(listInChooser(
        folder,
        [&] {
            DesktopServices::shared()->chooseFileToOpen(
                nullptr, QStringLiteral("Choose a file"), filters, DesktopServices::StartFolder::documents,
                [&](std::optional<QString> path) { opened = std::move(path); });
        },
        opened));
    EXPECT_EQ(*opened, std::nullopt);
    EXPECT_EQ(watch.opened(), "");

    std::optional<std::optional<QString>> saved;
    ASSERT_NO_FATAL_FAILURE(listInChooser(
        folder,
        [&] {
            DesktopServices::shared()->chooseFileToSave(
                nullptr, QStringLiteral("Save"), folder.path + QStringLiteral("/Shelvara.csv"), filters,
                DesktopServices::StartFolder::documents,
                [&](std::optional<QString> path) { saved = std::move(path); });
        },
        saved));
    EXPECT_EQ(*saved, std::nullopt);
    testsupport::drainMainQueue();
    EXPECT_EQ(watch.opened(), "");
    EXPECT_TRUE(lockedByThisProcess(folder.library));

    // The watch and the lock's check see what they are for: a reader of the file opened and closed in this
    // process is seen, and has dropped the lock.
    QFile reader(folder.library);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    reader.close();
    EXPECT_EQ(watch.opened(), folder.library.toStdString());
    EXPECT_FALSE(lockedByThisProcess(folder.library));
}

// The provider on its own: types by name (a stream of bytes where the name gives none), folders as folders
// with a folder's icon, every file an icon, and nothing opened.
TEST(NameOnlyFileIconProvider, TellsEntriesByTheirNamesAlone) {
    LibraryFolder folder(testsupport::makeTempDir());
    ASSERT_TRUE(folder.make());
    const QString link = folder.path + QStringLiteral("/to-library");
    ASSERT_TRUE(QFile::link(folder.library, link));
    const QString dangling = folder.path + QStringLiteral("/gone");
    ASSERT_TRUE(QFile::link(folder.path + QStringLiteral("/nothing"), dangling));
    OpenWatch watch(folder.files());
    ASSERT_TRUE(watch.watching());

    const NameOnlyFileIconProvider provider;
    const std::string bytes = typeNamed(QStringLiteral("application/octet-stream"));
    const auto typeOf = [&](const QString& path) { return provider.type(QFileInfo(path)).toStdString(); };
    for (const QString& file : {folder.library, folder.wal, folder.shm, folder.bare, link})
        EXPECT_EQ(typeOf(file), bytes) << file.toStdString();
    EXPECT_EQ(typeOf(folder.csv), typeNamed(QStringLiteral("text/csv")));
    EXPECT_EQ(typeOf(folder.subfolder), "Folder");
    EXPECT_EQ(typeOf(QStringLiteral("/")), "Drive");
    EXPECT_EQ(typeOf(dangling), "Shortcut");

    const QImage folderIcon = provider.icon(QAbstractFileIconProvider::Folder).pixmap(16).toImage();
    ASSERT_FALSE(folderIcon.isNull());
    EXPECT_TRUE(provider.icon(QFileInfo(folder.subfolder)).pixmap(16).toImage() == folderIcon);
    const QStringList files = folder.files() << link << dangling;
    for (const QString& file : files)
        EXPECT_FALSE(provider.icon(QFileInfo(file)).isNull()) << file.toStdString();
    EXPECT_EQ(watch.opened(), "");
}

#include "kit/transfer/ExportFileWriter.h"

#include "kit/transfer/LocalExportServiceError.h"
#include "platform/core/OutputFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace shelvara {

const QString ExportFileWriter::csvFileName = QStringLiteral("Shelvara.csv");
const QString ExportFileWriter::pdfFileName = QStringLiteral("Shelvara.pdf");

namespace {

const QByteArray folderPrefix = QByteArrayLiteral("shelvara-export-");

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The names in the folder open at `descriptor`.
std::vector<QByteArray> entriesOf(int descriptor) {
    std::vector<QByteArray> names;
    const int reading = ::dup(descriptor);
    DIR* folder = reading >= 0 ? ::fdopendir(reading) : nullptr;
    if (!folder) {
        if (reading >= 0)
            ::close(reading);
        return names;
    }
    ::rewinddir(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(folder);
    return names;
}

// Removes this user's files and links from the folder open at `descriptor` (a link itself, never what it
// points to); anything else stays, and with it the folder.
void emptyFolder(int descriptor) {
    for (const QByteArray& name : entriesOf(descriptor)) {
        struct stat info {};
        if (::fstatat(descriptor, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) && info.st_uid == ::geteuid())
            ::unlinkat(descriptor, name.constData(), 0);
    }
}

// The process's export folder, held locked for as long as it lives, so that another start does not take it
// for a leftover.
class PrivateFolder {
public:
    PrivateFolder(QString path, int descriptor) : m_path(std::move(path)), m_descriptor(descriptor) {}
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder() {
        emptyFolder(m_descriptor);
        ::rmdir(QFile::encodeName(m_path).constData());
        ::close(m_descriptor);
    }

    const QString& path() const { return m_path; }
    int descriptor() const { return m_descriptor; }
    // Still the folder at its path (a cleaner of the temporary folder may have removed it).
    bool isIntact() const {
        struct stat opened {};
        struct stat named {};
        return ::fstat(m_descriptor, &opened) == 0 &&
               ::lstat(QFile::encodeName(m_path).constData(), &named) == 0 && sameFile(opened, named);
    }

    static std::unique_ptr<PrivateFolder> make() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            // Made with mode 0700 under a fresh random name.
            QByteArray path = QFile::encodeName(QDir::tempPath()) + '/' + folderPrefix + "XXXXXX";
            if (!::mkdtemp(path.data()))
                return nullptr;
            const int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (descriptor < 0)
                continue;
            auto folder = std::make_unique<PrivateFolder>(QFile::decodeName(path), descriptor);
            // Another start that removed it as a leftover between its making and the lock leaves it gone, or
            // holds the lock: a new one then.
            if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && folder->isIntact())
                return folder;
        }
        return nullptr;
    }

private:
    QString m_path;
    int m_descriptor;
};

// Removes the file or link of that name from the folder open at `descriptor`, nothing else.
void removeEntry(int descriptor, const QString& fileName) {
    const QByteArray name = QFile::encodeName(fileName);
    struct stat info {};
    if (::fstatat(descriptor, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
        ::unlinkat(descriptor, name.constData(), 0);
}

std::mutex folderMutex;
std::unique_ptr<PrivateFolder> privateFolder;
// Writes into the private folder under way: it stays while any is.
int folderWrites = 0;

// The private folder, made when there is none (or a cleaner removed it); with folderMutex held.
PrivateFolder* heldFolder() {
    if (!privateFolder || !privateFolder->isIntact())
        privateFolder = PrivateFolder::make();
    return privateFolder.get();
}

// The private folder goes once nothing is in it nor being written into it; with folderMutex held.
void letFolderGoWhenEmpty() {
    if (privateFolder && folderWrites == 0 && entriesOf(privateFolder->descriptor()).empty())
        privateFolder.reset();
}

// The private folder's path, held for one write; absent when there is no folder.
class FolderWrite {
public:
    FolderWrite() {
        std::lock_guard lock(folderMutex);
        if (PrivateFolder* folder = heldFolder()) {
            m_path = folder->path();
            ++folderWrites;
        }
    }
    ~FolderWrite() {
        if (!m_path)
            return;
        std::lock_guard lock(folderMutex);
        --folderWrites;
        letFolderGoWhenEmpty();
    }
    FolderWrite(const FolderWrite&) = delete;
    FolderWrite& operator=(const FolderWrite&) = delete;

    const std::optional<QString>& path() const { return m_path; }

private:
    std::optional<QString> m_path;
};

} // namespace

std::optional<QString> ExportFileWriter::privateDirectory() {
    std::lock_guard lock(folderMutex);
    if (PrivateFolder* folder = heldFolder())
        return folder->path();
    return std::nullopt;
}

void ExportFileWriter::discard(const QUrl& exported) {
    if (!exported.isLocalFile())
        return;
    const QFileInfo file(exported.toLocalFile());
    std::lock_guard lock(folderMutex);
    if (!privateFolder || QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(privateFolder->path()))
        return;
    removeEntry(privateFolder->descriptor(), file.fileName());
    letFolderGoWhenEmpty();
}

void ExportFileWriter::removeLeftovers(const QString& folder) {
    const int parent = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    for (const QByteArray& name : entriesOf(parent)) {
        if (!name.startsWith(folderPrefix))
            continue;
        struct stat named {};
        if (::fstatat(parent, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(named.st_mode) || named.st_uid != ::geteuid())
            continue;
        const int descriptor =
            ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat opened {};
        // A living process holds its folder locked (this one too, through another descriptor).
        if (::fstat(descriptor, &opened) == 0 && sameFile(opened, named) && opened.st_uid == ::geteuid() &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            emptyFolder(descriptor);
            // Left when anything else stayed in it.
            ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
        }
        ::close(descriptor);
    }
    ::close(parent);
}

ExportFileWriter::ExportFileWriter() = default;

ExportFileWriter::ExportFileWriter(QString directory) : m_directory(std::move(directory)) {}

void ExportFileWriter::remove(const QUrl& written) const {
    if (!m_directory) {
        discard(written);
        return;
    }
    const QFileInfo file(written.toLocalFile());
    if (!written.isLocalFile() || QDir::cleanPath(file.absolutePath()) != QDir(*m_directory).absolutePath())
        return;
    const int folder =
        ::open(QFile::encodeName(*m_directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    removeEntry(folder, file.fileName());
    ::close(folder);
}

platform::Result<QUrl> ExportFileWriter::write(const QString& fileName, const QByteArray& bytes,
                                               const StopRequest& stop) const {
    std::optional<FolderWrite> privateWrite;
    if (!m_directory)
        privateWrite.emplace();
    const std::optional<QString>& directory = m_directory ? m_directory : privateWrite->path();
    if (!directory || fileName.isEmpty() || fileName.contains(u'/'))
        return platform::fail(LocalExportServiceError::cannotConvertToCsv);
    const QString path = QDir(*directory).filePath(fileName);
    // An export is copied where the user saves it (a copy that is synced) before anything relies on it, and
    // one that a crash cut short is removed by the next start: it never waits for the disk, which on a busy
    // machine can take many seconds, and so holds up neither its stop nor the program's end.
    constexpr qsizetype piece = 4 << 20;
    bool stopped = false;
    const auto written =
        platform::OutputFileWriter(path, platform::OutputFileWriter::Sync::none)
            .write([&](QIODevice& device) -> platform::VoidResult {
                for (qsizetype at = 0; at < bytes.size(); at += piece) {
                    if (stop && stop()) {
                        stopped = true;
                        return platform::fail(LocalExportServiceError::stopped);
                    }
                    const qsizetype length = std::min(piece, bytes.size() - at);
                    if (device.write(bytes.constData() + at, length) != length)
                        return platform::fail(platform::Error::generic(device.errorString()));
                }
                return {};
            });
    if (stopped)
        return platform::fail(LocalExportServiceError::stopped);
    if (!written)
        return platform::fail(
            platform::Error(LocalExportServiceError::cannotConvertToCsv, written.error().message()));
    return QUrl::fromLocalFile(path);
}

} // namespace shelvara

#include "kit/transfer/ExportFileWriter.h"

#include "kit/transfer/LocalExportServiceError.h"
#include "platform/core/OutputFileWriter.h"

#include <QFile>
#include <QFileInfo>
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

std::mutex folderMutex;
std::unique_ptr<PrivateFolder> privateFolder;

} // namespace

std::optional<QString> ExportFileWriter::privateDirectory() {
    std::lock_guard lock(folderMutex);
    if (!privateFolder || !privateFolder->isIntact())
        privateFolder = PrivateFolder::make();
    if (!privateFolder)
        return std::nullopt;
    return privateFolder->path();
}

void ExportFileWriter::discard(const QUrl& exported) {
    if (!exported.isLocalFile())
        return;
    const QFileInfo file(exported.toLocalFile());
    std::lock_guard lock(folderMutex);
    if (!privateFolder || QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(privateFolder->path()))
        return;
    const QByteArray name = QFile::encodeName(file.fileName());
    struct stat info {};
    if (::fstatat(privateFolder->descriptor(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
        ::unlinkat(privateFolder->descriptor(), name.constData(), 0);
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

platform::Result<QUrl> ExportFileWriter::write(const QString& fileName, const QByteArray& bytes) const {
    const std::optional<QString> directory = m_directory ? m_directory : privateDirectory();
    if (!directory || fileName.isEmpty() || fileName.contains(u'/'))
        return platform::fail(LocalExportServiceError::cannotConvertToCsv);
    const QString path = QDir(*directory).filePath(fileName);
    if (const auto written = platform::OutputFileWriter(path).write(bytes); !written)
        return platform::fail(
            platform::Error(LocalExportServiceError::cannotConvertToCsv, written.error().message()));
    return QUrl::fromLocalFile(path);
}

} // namespace shelvara

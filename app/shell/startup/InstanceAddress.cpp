/*
 * Derives the lock and socket paths of a library's instance from one key, a hash of where its real
 * file lies, so that different paths to the same library lead to the same instance.
 */
#include "app/shell/startup/InstanceAddress.h"

#include "app/shell/startup/InstanceSocket.h"
#include "kit/persistence/DataPersistorService.h"
#include "platform/core/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace shelvara {

namespace {

// The user's state folder, which every session of the user shares (unlike the runtime folder).
QString stateFolder() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset or relative value falls back to the folder under the home directory, as
    // isAbsolutePath is false for both.
    return QDir::isAbsolutePath(state) ? QDir::cleanPath(state)
                                       : QDir::homePath() + QStringLiteral("/.local/state");
}

} // namespace

InstanceAddress InstanceAddress::ofTheLibrary() {
    const QString container =
        platform::Paths::groupContainer().value_or(platform::Paths::groupContainerLocation());
    const QString fileName = DataPersistorService::storeName + DataPersistorService::storeFileExtension;
    const QString file = container + QLatin1Char('/') + fileName;
    QString library = QFileInfo(file).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so until the library is created
    // its folder is resolved instead; in an existing folder the key stays the same once the file
    // appears there.
    if (library.isEmpty()) {
        const QString folder = QFileInfo(container).canonicalFilePath();
        library = (folder.isEmpty() ? QDir(container).absolutePath() : folder) + QLatin1Char('/') + fileName;
    }
    const QFileInfo real(library);
    struct stat folder {};
    // With device 2049 and inode 131 the text to be hashed is "2049:131/" followed by the file's
    // name.
    const QByteArray identity = ::stat(QFile::encodeName(real.absolutePath()).constData(), &folder) == 0
                                    ? QByteArray::number(quint64(folder.st_dev)) + ':' +
                                          QByteArray::number(quint64(folder.st_ino)) + '/' +
                                          QFile::encodeName(real.fileName())
                                    : QFile::encodeName(library);
    // Sixteen hex digits keep the first 64 bits of the hash.
    const QString key =
        QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16));
    return {stateFolder() + QStringLiteral("/shelvara/instance-") + key + QStringLiteral("/lock"),
            InstanceSocket::folder() + QLatin1Char('/') + key + QStringLiteral(".socket"), key, file};
}

} // namespace shelvara

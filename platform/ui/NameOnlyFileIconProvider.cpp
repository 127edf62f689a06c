#include "platform/ui/NameOnlyFileIconProvider.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMimeType>

namespace platform {

namespace {

// Qt's own words for what is not a file, in Qt's own context, so that its translations apply as they do
// to the rest of the chooser.
QString qtWord(const char* word, const char* disambiguation = nullptr) {
    return QCoreApplication::translate("QAbstractFileIconProvider", word, disambiguation);
}

} // namespace

NameOnlyFileIconProvider* NameOnlyFileIconProvider::shared() {
    static auto* provider = new NameOnlyFileIconProvider(); // lives for the process
    return provider;
}

QMimeType NameOnlyFileIconProvider::typeByName(const QFileInfo& info) const {
    return m_mimeTypes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

QIcon NameOnlyFileIconProvider::icon(const QFileInfo& info) const {
    if (info.absoluteFilePath().isEmpty() || info.isRoot())
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    if (!info.isFile()) // a link to nothing, a device, a pipe
        return icon(File);
    const QMimeType mimeType = typeByName(info);
    for (const QString& name : {mimeType.iconName(), mimeType.genericIconName()})
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    return icon(File);
}

QString NameOnlyFileIconProvider::type(const QFileInfo& info) const {
    if (info.isRoot())
        return qtWord("Drive");
    if (info.isFile()) {
        const QMimeType mimeType = typeByName(info);
        return mimeType.comment().isEmpty() ? mimeType.name() : mimeType.comment();
    }
    if (info.isDir())
        return qtWord("Folder", "All other platforms");
    if (info.isSymLink())
        return qtWord("Shortcut", "All other platforms");
    return qtWord("Unknown");
}

} // namespace platform

/*
 * Stores the chosen icon name, then brings the running program and the desktop entry into line
 * with it. A change is checked first, then written to the preferences, then applied to the
 * windows, which read it back from there, and last carried into a user copy of the installed
 * entry. That copy carries a marker line, and only a marked copy is replaced or removed.
 */
#include "app/settings/WindowIconHost.h"

#include "app/settings/AlternativeIcon.h"
#include "platform/core/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>
#include <cstdio>

namespace shelvara {

namespace {

const QString entryName = QStringLiteral("shelvara.desktop");
// Marks a user copy of the entry as ours, so that a copy the user made is never replaced or removed.
const QString markerKey = QStringLiteral("X-Shelvara-Alternate-Icon");

// QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed write
// leaves the former file intact.
bool writeText(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool isOurCopy(const QString& path) {
    QFile file(path);
    // A file that cannot be read counts as not ours and is therefore left alone.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The leading newline ties the match to the start of a line; the marker can't be the first
    // line because withIcon() puts it below the group header.
    return QString::fromUtf8(file.readAll()).contains(QLatin1Char('\n') + markerKey + QLatin1Char('='));
}

// The entry's text with the main group's Icon key pointing at the picture, and the marker.
QString withIcon(const QString& entry, const QString& iconPath, const QString& name) {
    QStringList lines = entry.split(QLatin1Char('\n'));
    bool inMain = false;
    int insertAt = -1;
    QStringList out;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            // The next group header ends the main group, so the new keys go just before it. For
            // "[Desktop Entry]", "Name=A", "Icon=b", "[Other]" the icon line is dropped, two lines
            // are in the output when "[Other]" comes, and the index is 2.
            if (inMain && insertAt < 0)
                insertAt = int(out.size());
            inMain = trimmed == QLatin1String("[Desktop Entry]");
            out.append(line);
            continue;
        }
        // Former values are dropped from the main group only; other groups keep icons of their
        // own.
        if (inMain &&
            (trimmed.startsWith(QLatin1String("Icon=")) || trimmed.startsWith(markerKey + QLatin1Char('='))))
            continue;
        out.append(line);
    }
    if (insertAt < 0) {
        insertAt = int(out.size());
        // When the main group runs to the end of the file, trailing blank lines stay behind the
        // new keys. "[Desktop Entry]", "Name=A", "" gives 3, stepped back to 2, so the text still
        // ends in a newline.
        while (insertAt > 0 && out.at(insertAt - 1).trimmed().isEmpty())
            --insertAt;
    }
    out.insert(insertAt, markerKey + QLatin1Char('=') + name);
    // Inserted at the same index as the marker, which moves down one: Icon comes first, the marker
    // after it.
    out.insert(insertAt, QStringLiteral("Icon=") + iconPath);
    return out.join(QLatin1Char('\n'));
}

} // namespace

WindowIconHost::DesktopEntryPaths WindowIconHost::DesktopEntryPaths::standard() {
    DesktopEntryPaths paths;
    paths.userEntry =
        QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)).filePath(entryName);
    // The search covers the user's folder as well, so that entry is skipped; otherwise our own
    // copy could pass for the installed one.
    for (const QString& found : QStandardPaths::locateAll(QStandardPaths::ApplicationsLocation, entryName))
        if (QFileInfo(found).absoluteFilePath() != QFileInfo(paths.userEntry).absoluteFilePath()) {
            paths.installedEntry = found;
            break;
        }
    paths.iconFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                           .filePath(QStringLiteral("shelvara/icons"));
    return paths;
}

WindowIconHost::WindowIconHost(platform::UserDefaults& defaults, std::optional<DesktopEntryPaths> entryPaths)
    : m_defaults(&defaults), m_entryPaths(std::move(entryPaths)) {}

std::shared_ptr<WindowIconHost> WindowIconHost::shared() {
    static const auto host = std::make_shared<WindowIconHost>(platform::UserDefaults::standard());
    return host;
}

std::optional<QString> WindowIconHost::alternateIconName() const {
    return m_defaults->string(alternateIconNameKey);
}

QIcon WindowIconHost::currentIcon() const {
    const auto name = alternateIconName();
    const auto icon = name ? alternativeIconFromRawValue(*name) : std::nullopt;
    return picture(icon.value_or(AlternativeIcon::defaultIcon));
}

void WindowIconHost::applyStoredIcon() const {
    const QIcon icon = currentIcon();
    QApplication::setWindowIcon(icon);
    // Windows with an icon of their own do not follow the application's, so each is set directly.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->setWindowIcon(icon);
}

void WindowIconHost::setAlternateIconName(const std::optional<QString>& name, Completion completion) {
    // Checked before anything is stored; no name at all is valid and means the primary icon.
    if (name && !alternativeIconFromRawValue(*name)) {
        if (completion)
            completion(
                platform::Error::generic(QStringLiteral("no application icon is named %1").arg(*name)));
        return;
    }
    if (name)
        m_defaults->set(alternateIconNameKey, *name);
    else
        m_defaults->remove(alternateIconNameKey);
    // Must follow the change of the preferences, because it reads the choice from there.
    applyStoredIcon();
    // Trouble with the desktop entry is only printed; the completion still reports success.
    updateDesktopEntry(name);
    if (completion)
        completion(std::nullopt);
}

void WindowIconHost::updateDesktopEntry(const std::optional<QString>& name) const {
    const DesktopEntryPaths paths = m_entryPaths.value_or(DesktopEntryPaths::standard());
    if (paths.userEntry.isEmpty())
        return;
    const bool ours = QFileInfo::exists(paths.userEntry) && isOurCopy(paths.userEntry);
    const auto icon = name ? alternativeIconFromRawValue(*name) : std::nullopt;
    // No name, an unknown one and the primary icon all lead here, where the marked copy is removed
    // so that the installed entry shows again.
    if (!icon || *icon == AlternativeIcon::defaultIcon) {
        if (ours)
            QFile::remove(paths.userEntry);
        return;
    }
    // Not installed, or the user keeps an entry of their own: nothing to follow or nothing to touch.
    if (paths.installedEntry.isEmpty() || (QFileInfo::exists(paths.userEntry) && !ours))
        return;
    QFile installed(paths.installedEntry);
    QFile drawing(QStringLiteral(":/icons/") + assetName(*icon) + QStringLiteral(".svg"));
    if (!installed.open(QIODevice::ReadOnly) || !drawing.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Shelvara: the desktop entry keeps its icon (%s cannot be read)\n",
                     qPrintable(paths.installedEntry));
        return;
    }
    const QString iconPath =
        QDir(paths.iconFolder)
            .filePath(QStringLiteral("shelvara-") + assetName(*icon) + QStringLiteral(".svg"));
    // Built from the installed entry each time, not from the earlier copy, so changes to the
    // installed one are picked up with the next choice.
    const QString entry = withIcon(QString::fromUtf8(installed.readAll()), iconPath, *name);
    // The picture is written first; if that fails the entry is not touched and does not point at a
    // file that was never written.
    if (!writeText(iconPath, drawing.readAll()) || !writeText(paths.userEntry, entry.toUtf8()))
        std::fprintf(stderr, "Shelvara: the desktop entry keeps its icon (%s cannot be written)\n",
                     qPrintable(paths.userEntry));
}

} // namespace shelvara

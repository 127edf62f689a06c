#include "platform/ui/DesktopServices.h"

#include "platform/ui/NameOnlyFileIconProvider.h"
#include "platform/ui/SheetModality.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

namespace {

std::shared_ptr<DesktopServices>& sharedSlot() {
    static std::shared_ptr<DesktopServices> instance = std::make_shared<DesktopServices>();
    return instance;
}

// The folders chosen in this run, by kind of file.
struct ChosenFolders {
    std::mutex mutex;
    std::map<DesktopServices::StartFolder, QString> folders;
};

ChosenFolders& chosenFolders() {
    static ChosenFolders folders;
    return folders;
}

// A chooser of Qt's own widgets, whose entries are told by their names alone (NameOnlyFileIconProvider):
// listing the library's folder, it never opens the library's file, which would drop the store's locks on it.
// The provider is given before the event loop runs again, so before anything its model gathers is looked at.
// Never the desktop's native chooser, whose entries this program cannot describe (GTK's, made in this process
// under a GTK platform theme, has GIO guess their types, which reads a file whose name does not settle it).
QFileDialog* makeChooser(QWidget* parent, const QString& title, const QString& folder) {
    auto* dialog = new QFileDialog(parent, title, folder);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setIconProvider(NameOnlyFileIconProvider::shared());
    return dialog;
}

void runChooser(QFileDialog* dialog, DesktopServices::FileCompletion completion) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Over a window, as a sheet: the program can still be quit from that window's menu or close button. It
    // belongs to the window itself, not to the page it was opened from, so that it stays until it is
    // answered whatever the window shows meanwhile.
    const bool covers = dialog->parentWidget() != nullptr;
    if (covers) {
        dialog->setParent(dialog->parentWidget()->window(), dialog->windowFlags());
        SheetModality::cover(dialog);
    }
    else
        dialog->setWindowModality(Qt::WindowModal);
    auto done = std::make_shared<DesktopServices::FileCompletion>(std::move(completion));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        if (!*done)
            return;
        const auto completion = std::move(*done);
        *done = nullptr;
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            completion(files.first());
        else
            completion(std::nullopt);
    });
    // open() would make the dialog window-modal again.
    if (covers)
        dialog->show();
    else
        dialog->open();
}

} // namespace

std::shared_ptr<DesktopServices> DesktopServices::shared() {
    return sharedSlot();
}

void DesktopServices::setShared(std::shared_ptr<DesktopServices> services) {
    sharedSlot() = services ? std::move(services) : std::make_shared<DesktopServices>();
}

bool DesktopServices::isSchemeName(const QString& scheme) {
    if (scheme.isEmpty() || scheme.size() > 64 || !scheme.front().isLetter() ||
        scheme.front().unicode() > 127)
        return false;
    for (const QChar c : scheme) {
        const bool allowed =
            (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'+' || c == u'-' || c == u'.';
        if (!allowed)
            return false;
    }
    return true;
}

bool DesktopServices::openUrl(const QUrl& url) {
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

bool DesktopServices::hasSchemeHandler(const QString& scheme) {
    if (!isSchemeName(scheme))
        return false;
    const QString key = scheme.toLower();
    {
        std::lock_guard lock(m_mutex);
        if (auto known = m_handlers.find(key); known != m_handlers.end())
            return known->second;
    }
    // The program and its arguments go to the process directly, without a shell in between.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + key});
    bool found = false;
    if (query.waitForStarted(2000) && query.waitForFinished(3000))
        found = query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
                !query.readAllStandardOutput().trimmed().isEmpty();
    else
        query.kill();
    std::lock_guard lock(m_mutex);
    m_handlers[key] = found;
    return found;
}

QString DesktopServices::startFolder(StartFolder folder) {
    {
        ChosenFolders& chosen = chosenFolders();
        std::lock_guard lock(chosen.mutex);
        if (auto last = chosen.folders.find(folder);
            last != chosen.folders.end() && QDir(last->second).exists())
            return last->second;
    }
    const QString standard =
        QStandardPaths::writableLocation(folder == StartFolder::pictures ? QStandardPaths::PicturesLocation
                                                                         : QStandardPaths::DocumentsLocation);
    if (!standard.isEmpty() && QDir(standard).exists())
        return standard;
    return QDir::homePath();
}

void DesktopServices::rememberFolder(StartFolder folder, const QString& chosenFile) {
    if (chosenFile.isEmpty())
        return;
    ChosenFolders& chosen = chosenFolders();
    std::lock_guard lock(chosen.mutex);
    chosen.folders[folder] = QFileInfo(chosenFile).absolutePath();
}

void DesktopServices::chooseFileToOpen(QWidget* parent, const QString& title, const QStringList& nameFilters,
                                       StartFolder folder, FileCompletion completion) {
    auto* dialog = makeChooser(parent, title, startFolder(folder));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    runChooser(dialog, [folder, completion = std::move(completion)](std::optional<QString> path) {
        if (path)
            rememberFolder(folder, *path);
        completion(std::move(path));
    });
}

void DesktopServices::chooseFileToSave(QWidget* parent, const QString& title, const QString& suggestedPath,
                                       const QStringList& nameFilters, StartFolder folder,
                                       FileCompletion completion) {
    auto* dialog = makeChooser(parent, title, startFolder(folder));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    if (!suggestedPath.isEmpty()) {
        dialog->setDefaultSuffix(QFileInfo(suggestedPath).suffix());
        dialog->selectFile(suggestedPath);
    }
    runChooser(dialog, [folder, completion = std::move(completion)](std::optional<QString> path) {
        if (path)
            rememberFolder(folder, *path);
        completion(std::move(path));
    });
}

} // namespace platform

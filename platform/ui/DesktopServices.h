#pragma once
// What the desktop offers the application outside its own windows: opening an address in the program the
// user chose for it (handed to Qt, never to a shell), whether some program handles a link scheme, and the
// file choosers, which start where the user's files of that kind are and tell the files they list by their
// names, never opening one (NameOnlyFileIconProvider). One shared instance serves the program; tests put a
// stand-in in its place.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QWidget;

namespace platform {

class DesktopServices {
public:
    // The chosen file's path, or nothing when the user cancelled.
    using FileCompletion = std::function<void(std::optional<QString> path)>;
    // The kinds of files a chooser is for: documents (CSV files, exports) and pictures.
    enum class StartFolder { documents, pictures };

    virtual ~DesktopServices() = default;

    static std::shared_ptr<DesktopServices> shared();
    // Puts another instance in place of the shared one; null brings the system's back.
    static void setShared(std::shared_ptr<DesktopServices> services);

    // Asks the desktop to open the address; false when it could not be handed over.
    virtual bool openUrl(const QUrl& url);
    // Whether the desktop names a default program for links of the scheme (asked of xdg-mime once per
    // scheme and kept). A scheme that is not a plain scheme name is never looked up.
    virtual bool hasSchemeHandler(const QString& scheme);
    // A window-modal file chooser over the parent's window, starting in the folder for the kind of file
    // (startFolder()); the completion runs once, on the main thread.
    virtual void chooseFileToOpen(QWidget* parent, const QString& title, const QStringList& nameFilters,
                                  StartFolder folder, FileCompletion completion);
    // The same for a file to write, starting at the suggested path (callers suggest one in startFolder());
    // a name typed without an extension gets the suggested one, and the chooser asks before replacing a
    // file. The folder of the chosen file is where the next chooser of that kind starts.
    virtual void chooseFileToSave(QWidget* parent, const QString& title, const QString& suggestedPath,
                                  const QStringList& nameFilters, StartFolder folder,
                                  FileCompletion completion);

    // Where a chooser for the kind of file starts: the folder of the last file chosen for that kind in
    // this run, else the user's standard folder for it (Documents, Pictures) when it exists, else home.
    static QString startFolder(StartFolder folder);
    // Records the folder of a file the user chose for the kind (choosers of other windows call it too).
    static void rememberFolder(StartFolder folder, const QString& chosenFile);

    // A scheme name as RFC 3986 allows it: a letter, then letters, digits, "+", "-" and ".".
    static bool isSchemeName(const QString& scheme);

private:
    std::mutex m_mutex;
    std::map<QString, bool> m_handlers;
};

} // namespace platform

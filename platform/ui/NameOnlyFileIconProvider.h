#pragma once
// The icons and type names of a file chooser's entries, told by their names alone. Qt's own providers tell
// the type of a file whose name does not settle it (the library's `library.sqlite`, `library.sqlite-wal` and
// `library.sqlite-shm`: no pattern of the system's MIME database names them; a file without an extension) by
// its first bytes: they open the file and close it again, and a close drops every record lock the process
// holds on that file, SQLite's own locks on the library held by the store's connections among them (on the
// `-shm` too, in WAL mode). This one never opens what it describes: a folder
// is a folder, a file's type is the one its name gives in the system's MIME database (a stream of bytes when
// its name gives none), and its icon that type's icon in the icon theme, else the style's file icon. It does
// not ask the platform theme either, which may read the file (GIO guesses a type from the content).

#include <QFileIconProvider>
#include <QMimeDatabase>

class QMimeType;

namespace platform {

class NameOnlyFileIconProvider : public QFileIconProvider {
public:
    // The one the file choosers share (a chooser does not own its provider), made on first use, once the
    // application object is there. It lives for the process, so that nothing a chooser's model leaves behind
    // (its gatherer thread, held up by a slow file system, outlives it) can reach it once gone.
    static NameOnlyFileIconProvider* shared();

    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    // The type the name of the file gives (its extension or another pattern of the MIME database); the file
    // itself is at most asked what it is (a folder, a device: stat), never opened.
    QMimeType typeByName(const QFileInfo& info) const;

    QMimeDatabase m_mimeTypes;
};

} // namespace platform

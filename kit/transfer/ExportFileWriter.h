#pragma once
// Writes an export file ("Shelvara.csv", "Shelvara.pdf") into a folder and hands back its address. The
// default folder is private to the user (mode 0700, made by the first export that needs it, held locked for
// as long as it is there and removed at the process's end at the latest), not a shared temporary folder; an
// earlier file of the same name is replaced atomically and anything else of that name (a link, a folder) is
// left alone (platform::OutputFileWriter). An export written there is temporary: it goes once it has been
// handed on, and the folder with the last of them; what a process cut short (killed, or ended by its bound)
// left there is removed by the next start.

#include "platform/core/Error.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace shelvara {

class ExportFileWriter {
public:
    static const QString csvFileName;
    static const QString pdfFileName;

    // Writes into the process's private export folder.
    ExportFileWriter();
    // Writes into the given folder (it must exist).
    explicit ExportFileWriter(QString directory);

    // Asked between the pieces of a write: true stops it.
    using StopRequest = std::function<bool()>;

    // The address of the written file, or LocalExportServiceError::cannotConvertToCsv when there is no
    // folder or the write fails or is refused (its message says why and names the file). The bytes are
    // written a few megabytes at a time, `stop` asked before each, and never waited for to reach the disk
    // (the export is copied where the user saves it): once `stop` answers true nothing is left of the file
    // and the write fails with LocalExportServiceError::stopped.
    platform::Result<QUrl> write(const QString& fileName, const QByteArray& bytes,
                                 const StopRequest& stop = {}) const;

    // Removes a file this writer wrote that is not to be handed on (an export stopped once written): in the
    // private folder as discard() does, elsewhere the file of that name in the writer's folder.
    void remove(const QUrl& written) const;

    // The process's private export folder, created when there is none; absent when it cannot be created.
    static std::optional<QString> privateDirectory();
    // Removes an export that was written into the process's private folder, once it has been handed on (its
    // dialog is over), and the folder with it when nothing else is in it or being written into it; anything
    // elsewhere is left alone.
    static void discard(const QUrl& exported);
    // Removes what processes of this user that were cut short left of their private export folders in
    // `folder`: only real folders (not links) of this user with the folders' name that no living process
    // holds, with the files and links in them (never what a link points to, nor anything of another user).
    static void removeLeftovers(const QString& folder = QDir::tempPath());

private:
    // Empty for the private folder.
    std::optional<QString> m_directory;
};

} // namespace shelvara

#pragma once
// Writes an export file ("Shelvara.csv", "Shelvara.pdf") into a folder and hands back its address. The
// default folder is private to the user (mode 0700, made once per process and removed at its end), not
// a shared temporary folder; an earlier file of the same name is replaced atomically and anything else of
// that name (a link, a folder) is left alone (platform::OutputFileWriter).

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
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

    // The address of the written file, or LocalExportServiceError::cannotConvertToCsv when there is no
    // folder or the write fails or is refused (its message says why and names the file).
    platform::Result<QUrl> write(const QString& fileName, const QByteArray& bytes) const;

    // The process's private export folder, created on first use; absent when it cannot be created.
    static std::optional<QString> privateDirectory();

private:
    std::optional<QString> m_directory;
};

} // namespace shelvara

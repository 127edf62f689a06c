#include "kit/transfer/ExportFileWriter.h"

#include "kit/transfer/LocalExportServiceError.h"
#include "platform/core/OutputFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>

namespace shelvara {

const QString ExportFileWriter::csvFileName = QStringLiteral("Shelvara.csv");
const QString ExportFileWriter::pdfFileName = QStringLiteral("Shelvara.pdf");

std::optional<QString> ExportFileWriter::privateDirectory() {
    static std::mutex mutex;
    static std::unique_ptr<QTemporaryDir> directory;
    std::lock_guard lock(mutex);
    if (!directory || !directory->isValid()) {
        // QTemporaryDir creates the folder with mode 0700 under a fresh random name.
        directory =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/shelvara-export-XXXXXX"));
        if (!directory->isValid())
            return std::nullopt;
        QFile::setPermissions(directory->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return directory->path();
}

ExportFileWriter::ExportFileWriter() : m_directory(privateDirectory()) {}

ExportFileWriter::ExportFileWriter(QString directory) : m_directory(std::move(directory)) {}

platform::Result<QUrl> ExportFileWriter::write(const QString& fileName, const QByteArray& bytes) const {
    if (!m_directory || fileName.isEmpty() || fileName.contains(u'/'))
        return platform::fail(LocalExportServiceError::cannotConvertToCsv);
    const QString path = QDir(*m_directory).filePath(fileName);
    if (const auto written = platform::OutputFileWriter(path).write(bytes); !written)
        return platform::fail(
            platform::Error(LocalExportServiceError::cannotConvertToCsv, written.error().message()));
    return QUrl::fromLocalFile(path);
}

} // namespace shelvara

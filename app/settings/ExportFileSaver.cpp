/*
 * Checks that the export is an existing local file, asks for a destination and copies the file
 * there in chunks. Each way out of save calls the completion: with an error, with an empty
 * optional when the user cancelled, or with the path saved to. The export is discarded on each of
 * them too, except when the user chose its own location.
 */
#include "app/settings/ExportFileSaver.h"

#include "kit/transfer/ExportFileWriter.h"
#include "platform/core/Localized.h"
#include "platform/core/OutputFileWriter.h"
#include "platform/ui/DesktopServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace shelvara {

platform::VoidResult ExportFileSaver::copy(const QString& source, const QString& destination) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return platform::fail(
            platform::Error::generic(QStringLiteral("%1: %2").arg(source, in.errorString())));
    // The lambda's result tells the writer whether the contents are complete; a failed read or
    // write is returned as an error rather than ending the file early.
    return platform::OutputFileWriter(destination)
        .write([&in, &source](QIODevice& out) -> platform::VoidResult {
            QByteArray chunk;
            // Chunks of 1 MiB (1 << 20 bytes) keep memory use flat: a file of 2.5 MiB takes three
            // reads with data, and the empty fourth ends the loop.
            while (!(chunk = in.read(1 << 20)).isEmpty()) {
                if (out.write(chunk) != chunk.size())
                    return platform::fail(platform::Error::generic(out.errorString()));
            }
            // read() gives an empty array both at the end of the file and on failure; only the
            // error state tells them apart.
            if (in.error() != QFileDevice::NoError)
                return platform::fail(
                    platform::Error::generic(QStringLiteral("%1: %2").arg(source, in.errorString())));
            return {};
        });
}

void ExportFileSaver::save(QWidget* parent, const QUrl& file, Setting::ExportCompletion completion) {
    const QString source = file.toLocalFile();
    const QFileInfo info(source);
    if (!file.isLocalFile() || !info.isFile()) {
        ExportFileWriter::discard(file);
        completion(platform::fail(platform::Error::generic(
            platform::Localized::string(QStringLiteral("ExportFileMissing")).arg(file.toDisplayString()))));
        return;
    }
    // Lower-cased first, so "Books.PDF" gets the PDF filter; any suffix other than pdf gets the
    // CSV one.
    const QString suffix = info.suffix().toLower();
    const QStringList filters{suffix == QLatin1String("pdf") ? QStringLiteral("PDF (*.pdf)")
                                                             : QStringLiteral("CSV (*.csv)")};
    platform::DesktopServices::shared()->chooseFileToSave(
        parent, platform::Localized::string(QStringLiteral("ExportSaveTitle")),
        QDir(platform::DesktopServices::startFolder(platform::DesktopServices::StartFolder::documents))
            .filePath(info.fileName()),
        filters, platform::DesktopServices::StartFolder::documents,
        [file, source, completion = std::move(completion)](std::optional<QString> chosen) {
            // The export is a temporary file: it goes with its dialog, whatever the answer.
            auto discard = qScopeGuard([file] { ExportFileWriter::discard(file); });
            if (!chosen) {
                completion(std::optional<QString>());
                return;
            }
            const QString destination = *chosen;
            // Copying the file onto itself is pointless, and the guard would then delete the very
            // file the user wanted to keep.
            if (QFileInfo(destination).absoluteFilePath() == QFileInfo(source).absoluteFilePath()) {
                // Kept where it is, as chosen.
                discard.dismiss();
                completion(std::optional<QString>(destination));
                return;
            }
            const auto copied = copy(source, destination);
            if (!copied)
                completion(platform::fail(copied.error()));
            else
                completion(std::optional<QString>(destination));
        });
}

} // namespace shelvara

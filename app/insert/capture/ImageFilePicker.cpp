/*
 * Opens the desktop's file chooser for one picture and turns its answer into one of the two
 * delegate calls.
 */
#include "app/insert/capture/ImageFilePicker.h"

#include "platform/core/Localized.h"
#include "platform/ui/DesktopServices.h"

#include <QImageReader>
#include <QStringList>
#include <QWidget>

namespace shelvara {

QString ImageFilePicker::nameFilter() {
    QStringList patterns;
    // The list comes from the image reader at run time, so it follows the Qt image plugins that
    // are installed.
    for (const QByteArray& suffix : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(suffix);
    return platform::Localized::string(QStringLiteral("Images")) + QStringLiteral(" (") +
           patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

void ImageFilePicker::choose(QWidget* over, const std::shared_ptr<ImagePickerDelegate>& delegate) {
    std::weak_ptr<ImagePickerDelegate> weak = delegate;
    platform::DesktopServices::shared()->chooseFileToOpen(
        over ? over->window() : nullptr, platform::Localized::string(QStringLiteral("SelectImage")),
        {nameFilter()}, platform::DesktopServices::StartFolder::pictures,
        [weak](std::optional<QString> path) {
            // A delegate that went away while the chooser was open gets no answer.
            auto target = weak.lock();
            if (!target)
                return;
            // An empty path counts as a cancel, just like an absent one.
            if (path && !path->isEmpty())
                target->didPickImage(QUrl::fromLocalFile(*path));
            else
                target->imagePickerDidCancel();
        });
}

} // namespace shelvara

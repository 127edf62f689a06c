#pragma once
// Hands an exported file to the user: a save chooser that starts in the documents folder with the file's
// own name, then a copy to the chosen place that replaces a file there only once it is complete (and never
// writes through a link, nor over a folder or device, there: platform::OutputFileWriter).

#include "app/settings/Setting.h"
#include "platform/core/Error.h"

#include <QString>
#include <QUrl>

class QWidget;

namespace shelvara {

class ExportFileSaver {
public:
    // The completion runs once, on the main thread. The file, an export written into the process's private
    // export folder (ExportFileWriter), is removed once the dialog is over, unless it was chosen as the place
    // to save.
    static void save(QWidget* parent, const QUrl& file, Setting::ExportCompletion completion);
    // Copies the file's bytes to the destination, written in full before it takes the destination's place;
    // a destination that is not a regular file is refused with an error that names it.
    static platform::VoidResult copy(const QString& source, const QString& destination);
};

} // namespace shelvara

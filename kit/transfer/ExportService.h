#pragma once
// What the application holds to export the library: as a semicolon-separated CSV file or an A4 PDF
// listing. Each completion receives the written file's address or an error, exactly once.

#include "platform/core/Error.h"

#include <QUrl>
#include <functional>

namespace shelvara {

class ExportService {
public:
    using ExportCompletion = std::function<void(platform::Result<QUrl>)>;

    virtual ~ExportService() = default;

    virtual void csvExport(ExportCompletion completion) = 0;
    virtual void pdfExport(ExportCompletion completion) = 0;
    // The program ends: returns once nothing the service started in the background still runs, whoever
    // else still holds the service. Called on the GUI thread, never from a completion of the service.
    // Nothing to do by default.
    virtual void shutDown() {}
};

} // namespace shelvara

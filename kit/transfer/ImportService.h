#pragma once
// What the application holds to import a CSV file: read its column names, preset the column of each
// book field from them, and import the rows with the chosen columns.

#include "kit/model/ImportResponse.h"
#include "kit/transfer/ImportHeaders.h"
#include "platform/core/Error.h"

#include <QByteArray>
#include <QStringList>
#include <functional>

namespace shelvara {

class ImportService {
public:
    using ImportCompletion = std::function<void(platform::Result<ImportResponse>)>;

    virtual ~ImportService() = default;

    // The column names of the file, in file order, as the reader cut them. Fails with
    // LocalImportServiceError::notCsvFile or ::noHeaders. Called on a background queue (the import screen
    // does not decode a large file on the GUI thread): it depends on the bytes alone.
    virtual platform::Result<QStringList> csvHeaders(const QByteArray& data) = 0;
    // The first guess of which column feeds which field.
    virtual ImportHeaders fillImportHeaders(const QStringList& headers) = 0;
    // Imports every row; the completion is called exactly once.
    virtual void csvImport(const QByteArray& data, const ImportHeaders& importHeaders,
                           ImportCompletion completion) = 0;
    // The program ends: returns once nothing the service started in the background still runs, whoever
    // else still holds the service. Called on the GUI thread, never from a completion of the service.
    // Nothing to do by default.
    virtual void shutDown() {}
};

} // namespace shelvara

#pragma once
// The CSV import of the library: reads a file's column names, presets the column of each book field by
// aliases, and imports the rows. Every row becomes a book (rows without a title do not, nor a last row
// cut off inside a quoted cell, nor rows holding a NUL character), books with a volume id get their
// cover address from the catalogue, and all books go to the book repository in one bulk insert. The
// import ends there; the covers of the stored books that have an ISBN but no cover are then looked up
// in the background (ImportCoverPass). A file that cannot be read ends the import before anything is
// written.

#include "kit/model/ImageRepository.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/remote/RemoteBookRepository.h"
#include "kit/transfer/CoverLookup.h"
#include "kit/transfer/ImportCoverPass.h"
#include "kit/transfer/ImportService.h"
#include "kit/transfer/PendingWork.h"
#include "platform/net/UrlSession.h"

#include <QLocale>
#include <QTimeZone>
#include <memory>
#include <optional>

namespace shelvara {

class LocalImportService : public ImportService, public std::enable_shared_from_this<LocalImportService> {
public:
    static constexpr const char* queueLabel = "local-import-queue";

    // The cover lookup downloads through the given session (the program's shared one when none is
    // given) from the hosts of the given settings (read from the standard preferences at the start of
    // each import when none are given), within the given limits. The books whose cover is not yet looked
    // up are kept in the given preferences (ImportCoverPass), else only in memory.
    LocalImportService(std::shared_ptr<LocalBookRepository> localBookRepository,
                       std::shared_ptr<RemoteBookRepository> remoteBookRepository,
                       std::shared_ptr<ImageRepository> imageRepository,
                       std::shared_ptr<platform::UrlSession> session = nullptr,
                       std::optional<CoverLookupSettings> coverLookupSettings = std::nullopt,
                       CoverLookupLimits coverLookupLimits = CoverLookupLimits(),
                       std::shared_ptr<platform::UserDefaults> pendingCovers = nullptr);
    // Shuts the service down.
    ~LocalImportService() override;

    platform::Result<QStringList> csvHeaders(const QByteArray& data) override;
    ImportHeaders fillImportHeaders(const QStringList& headers) override;
    // Returns at once. Reading the file and the rows runs on background queues; the completion is called
    // once, on the queue where the book repository completes its bulk insert, or on the import's own
    // queue when the file cannot be read (LocalImportServiceError::notCsvFile, also for a file without
    // a header line). The counts: total the data rows, success the books stored, failure the rest; the
    // notes say which rows were left out and why, then why the store took no books of a batch (the book
    // repository's notes). No network request is waited for: the cover pass
    // starts once the completion has been called.
    void csvImport(const QByteArray& data, const ImportHeaders& importHeaders,
                   ImportCompletion completion) override;

    // Waits for the imports under way to be stored, then shuts the cover pass down (which waits for the
    // store work it started, but for no download). Books imported later are stored, but their covers are
    // not looked up.
    void shutDown() override;

    // The background lookup of the imported books' covers (one for all the service's imports).
    std::shared_ptr<ImportCoverPass> coverPass() const;

private:
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<RemoteBookRepository> m_remoteBookRepository;
    std::shared_ptr<ImageRepository> m_imageRepository;
    std::shared_ptr<platform::UrlSession> m_session;
    std::optional<CoverLookupSettings> m_coverLookupSettings;
    CoverLookupLimits m_coverLookupLimits;
    std::shared_ptr<ImportCoverPass> m_coverPass;
    // The imports under way.
    PendingWork m_imports;
    QLocale m_locale;
    std::optional<QTimeZone> m_zone;
};

} // namespace shelvara

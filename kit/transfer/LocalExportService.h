#pragma once
// The export of the library: the books of the library and the wishlist, by title ignoring letter case,
// written as the semicolon-separated CSV file "Shelvara.csv" or as the A4 listing "Shelvara.pdf" in the
// process's private export folder. Each completion receives the file's address or an error, once.

#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/FilterService.h"
#include "kit/transfer/ExportFileWriter.h"
#include "kit/transfer/ExportService.h"

#include <functional>
#include <memory>
#include <vector>

namespace shelvara {

class LocalExportService : public ExportService, public std::enable_shared_from_this<LocalExportService> {
public:
    static constexpr const char* pdfQueueLabel = "local-export-queue";

    // Answers whether the program was asked to end; the PDF export asks it while it lays the listing out.
    using StopRequest = std::function<bool()>;

    explicit LocalExportService(std::shared_ptr<LocalBookRepository> localBookRepository);
    // Writes the files with the given writer (into another folder, say); the PDF export stops when `stop`
    // answers true (by default once the process is asked to end).
    LocalExportService(std::shared_ptr<LocalBookRepository> localBookRepository, ExportFileWriter writer,
                       StopRequest stop = {});

    // Returns at once; the completion runs on the queue where the book repository completes its fetch.
    // A fetch error is passed on; a file that cannot be written gives
    // LocalExportServiceError::cannotConvertToCsv. Nothing happens once the service is gone.
    void csvExport(ExportCompletion completion) override;
    // Returns at once; the document is laid out and written off the GUI thread, and the completion runs
    // on the main queue. A fetch error is passed on; a listing that cannot be laid out gives
    // LocalExportServiceError::cannotLayOutPdf and a file that cannot be written cannotConvertToCsv, each
    // with a message that says why. Asked to stop (the process asked to end), it writes nothing, says so
    // in one line on standard error and completes with LocalExportServiceError::stopped, within a fraction
    // of a second of the request once the books are fetched.
    void pdfExport(ExportCompletion completion) override;

    // The books exported: state library or wishlist, ordered by title ignoring letter case.
    static BookListRequest exportRequest();

    const FilterService& filterService() const { return m_filterService; }

private:
    void fetchBooks(LocalBookRepository::Completion<QList<Book>> completion) const;

    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    FilterService m_filterService;
    ExportFileWriter m_writer;
    StopRequest m_stop;
};

} // namespace shelvara

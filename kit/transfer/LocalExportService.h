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

class LocalExportService : public ExportService {
public:
    static constexpr const char* pdfQueueLabel = "local-export-queue";

    // Answers whether the program was asked to end; an export asks it all along its work.
    using StopRequest = std::function<bool()>;

    explicit LocalExportService(std::shared_ptr<LocalBookRepository> localBookRepository);
    // Writes the files with the given writer (into another folder, say); an export stops when `stop`
    // answers true (by default once the process is asked to end).
    LocalExportService(std::shared_ptr<LocalBookRepository> localBookRepository, ExportFileWriter writer,
                       StopRequest stop = {});
    // Shuts down (shutDown).
    ~LocalExportService() override;
    LocalExportService(const LocalExportService&) = delete;
    LocalExportService& operator=(const LocalExportService&) = delete;

    // Each returns at once; the books are turned into the file off the GUI thread (the PDF's layout on a
    // thread of its own), and the completion runs on the main queue. A fetch error is passed on; a PDF
    // listing that cannot be laid out gives LocalExportServiceError::cannotLayOutPdf and a file that cannot
    // be written cannotConvertToCsv, each with a message that says why. Asked to stop (the process asked to
    // end, or the service shut down) at any point of its work, an export leaves no file, says so in one line
    // on standard error and completes with LocalExportServiceError::stopped, within a fraction of a second
    // once the books are fetched (the fetch itself stops when the process is asked to end). With
    // SHELVARA_EXPORT_TRACE set, its phases and its asks whether to stop are marked on standard error
    // (ExportTrace).
    void csvExport(ExportCompletion completion) override;
    void pdfExport(ExportCompletion completion) override;
    // Stops every export under way, and those whose books are still being fetched once the fetch answers,
    // and returns once none of their work runs (whoever still holds the service), so that nothing of an
    // export outlives the service or the application object its layout draws with. Exports asked for later
    // stop alike. Not from a completion of the service; a second call finds nothing to stop.
    void shutDown() override;

    // The books exported: state library or wishlist, ordered by title ignoring letter case.
    static BookListRequest exportRequest();

    const FilterService& filterService() const { return m_filterService; }

private:
    struct Exports;
    enum class Kind { csv, pdf };

    void start(Kind kind, ExportCompletion completion);

    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    FilterService m_filterService;
    // Shared with the exports under way, which never hold the service itself.
    std::shared_ptr<Exports> m_exports;
};

} // namespace shelvara

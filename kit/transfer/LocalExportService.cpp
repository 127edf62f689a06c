#include "kit/transfer/LocalExportService.h"

#include "kit/transfer/BookCsvWriter.h"
#include "kit/transfer/BookPdfWriter.h"
#include "kit/transfer/ExportTrace.h"
#include "kit/transfer/LocalExportServiceError.h"
#include "kit/transfer/PendingWork.h"
#include "platform/core/FreedMemory.h"
#include "platform/core/Localized.h"
#include "platform/core/LongWork.h"
#include "platform/core/TerminationSignals.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace shelvara {

using platform::DispatchQueue;

// What the exports under way share with the service: the writer, the question whether to stop, and the
// count of their work, which the service waits for when it shuts down.
struct LocalExportService::Exports {
    ExportFileWriter writer;
    StopRequest stop;
    std::mutex mutex;
    std::atomic<bool> ended{false};
    PendingWork running;

    bool stopped() const { return ended.load() || stop(); }

    // An export's work from its fetched books on; none once the service has shut down.
    std::optional<PendingWork::Ticket> begin() {
        std::lock_guard lock(mutex);
        if (ended.load())
            return std::nullopt;
        return running.begin();
    }
};

LocalExportService::LocalExportService(std::shared_ptr<LocalBookRepository> localBookRepository)
    : LocalExportService(std::move(localBookRepository), ExportFileWriter()) {}

LocalExportService::LocalExportService(std::shared_ptr<LocalBookRepository> localBookRepository,
                                       ExportFileWriter writer, StopRequest stop)
    : m_localBookRepository(std::move(localBookRepository)), m_exports(std::make_shared<Exports>()) {
    m_exports->writer = std::move(writer);
    m_exports->stop = stop ? std::move(stop) : StopRequest(&platform::TerminationSignals::received);
}

LocalExportService::~LocalExportService() {
    shutDown();
}

BookListRequest LocalExportService::exportRequest() {
    return BookListRequest(BookListRequest::Books::inStates({BookState::library, BookState::wishlist}))
        .ordered(BookListRequest::Order::titleIgnoringCase);
}

void LocalExportService::shutDown() {
    {
        std::lock_guard lock(m_exports->mutex);
        m_exports->ended = true;
    }
    m_exports->running.wait();
}

void LocalExportService::csvExport(ExportCompletion completion) {
    start(Kind::csv, std::move(completion));
}

void LocalExportService::pdfExport(ExportCompletion completion) {
    start(Kind::pdf, std::move(completion));
}

namespace {

// What an end cut short says of an export still under way.
constexpr const char* workName = "the export";

// One export from its fetched books to its file: what it makes, and how it completes.
struct ExportRun {
    QList<Book> books;
    PendingWork::Ticket ticket;
    std::function<void(platform::Result<QUrl>)> complete;
    const char* stoppedText = nullptr;
};

// An export the end stopped is said where the end says what it stopped, and completes as stopped.
platform::Error stoppedExport(const char* textKey) {
    const QString stopped = platform::Localized::string(QLatin1String(textKey));
    platform::TerminationSignals::tellStopped(stopped);
    return platform::Error(LocalExportServiceError::stopped, stopped);
}

} // namespace

void LocalExportService::start(Kind kind, ExportCompletion completion) {
    const char* stoppedText = kind == Kind::csv ? "CsvExportStopped" : "PdfExportStopped";
    // On the main queue, where a file made while the program was asked to end is not handed on either.
    // Called once: the completion, and whatever it holds, goes with the main queue's task.
    auto complete = [exports = m_exports, completion = std::move(completion),
                     stoppedText](platform::Result<QUrl> result) mutable {
        DispatchQueue::main().async(
            [exports, completion = std::move(completion), result = std::move(result), stoppedText]() mutable {
                if (result && exports->stopped()) {
                    exports->writer.remove(*result);
                    result = platform::fail(stoppedExport(stoppedText));
                }
                completion(std::move(result));
            });
    };
    ExportTrace::mark("fetching");
    m_localBookRepository->fetch(exportRequest(), [exports = m_exports, kind, complete = std::move(complete),
                                                   stoppedText](platform::Result<QList<Book>> books) mutable {
        const platform::LongWork::Scope named(workName);
        // The fetch stops when the program is asked to end.
        if (!books) {
            complete(platform::fail(exports->stopped() ? stoppedExport(stoppedText) : books.error()));
            return;
        }
        ExportTrace::mark("fetched", books->size(), "books");
        auto ticket = exports->begin();
        if (!ticket) {
            complete(platform::fail(stoppedExport(stoppedText)));
            return;
        }
        auto run = std::make_shared<ExportRun>(
            ExportRun{std::move(*books), std::move(*ticket), std::move(complete), stoppedText});
        const auto stop = ExportTrace::asks("making", [exports] { return exports->stopped(); });
        // A stop that comes once the file is made still keeps it from being handed on.
        const auto write = [exports, run,
                            writing = ExportTrace::asks("writing", [exports] { return exports->stopped(); })](
                               const QString& name, const QByteArray& bytes) -> platform::Result<QUrl> {
            ExportTrace::mark("writing", bytes.size(), "bytes");
            auto written = exports->writer.write(name, bytes, writing);
            if (!written && written.error().is(LocalExportServiceError::stopped))
                return platform::fail(stoppedExport(run->stoppedText));
            if (written && exports->stopped()) {
                exports->writer.remove(*written);
                return platform::fail(stoppedExport(run->stoppedText));
            }
            if (written)
                ExportTrace::mark("written");
            return written;
        };
        // The books go with the work, which ends once its completion waits on the main queue.
        const auto finish = [run](platform::Result<QUrl> result) {
            run->books = {};
            run->complete(std::move(result));
            run->ticket.reset();
            // What the export made and let go of goes back to the system once it is over.
            platform::FreedMemory::returnSoon();
        };
        if (kind == Kind::csv) {
            const std::optional<QByteArray> file = BookCsvWriter::csvFile(run->books, stop);
            finish(file ? write(ExportFileWriter::csvFileName, *file)
                        : platform::fail(stoppedExport(run->stoppedText)));
            return;
        }
        // Laying out a large library takes seconds; one listing at a time.
        static const DispatchQueue renderQueue(QString::fromLatin1(pdfQueueLabel),
                                               DispatchQueue::Kind::serial,
                                               platform::QualityOfService::userInitiated);
        renderQueue.async([run, stop, write, finish] {
            const platform::LongWork::Scope named(workName);
            platform::Result<QByteArray> document = platform::fail(LocalExportServiceError::stopped);
            {
                // Text layout arms Qt timers, which only threads that Qt started can hold; the thread is
                // joined before the work counts as ended.
                std::unique_ptr<QThread> layout(QThread::create(
                    [&] { document = BookPdfWriter::render(run->books, std::nullopt, stop); }));
                layout->start();
                layout->wait();
            }
            if (document && stop())
                document = platform::fail(LocalExportServiceError::stopped);
            if (!document) {
                finish(platform::fail(document.error().is(LocalExportServiceError::stopped)
                                          ? stoppedExport(run->stoppedText)
                                          : document.error()));
                return;
            }
            platform::Result<QUrl> written = write(ExportFileWriter::pdfFileName, *document);
            document = platform::fail(LocalExportServiceError::stopped);
            finish(std::move(written));
        });
    });
}

} // namespace shelvara

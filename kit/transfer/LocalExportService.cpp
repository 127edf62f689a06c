#include "kit/transfer/LocalExportService.h"

#include "kit/transfer/BookCsvWriter.h"
#include "kit/transfer/BookPdfWriter.h"
#include "kit/transfer/LocalExportServiceError.h"
#include "platform/core/FreedMemory.h"
#include "platform/core/Localized.h"
#include "platform/core/TerminationSignals.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QThread>
#include <memory>

namespace shelvara {

using platform::DispatchQueue;

LocalExportService::LocalExportService(std::shared_ptr<LocalBookRepository> localBookRepository)
    : LocalExportService(std::move(localBookRepository), ExportFileWriter()) {}

LocalExportService::LocalExportService(std::shared_ptr<LocalBookRepository> localBookRepository,
                                       ExportFileWriter writer, StopRequest stop)
    : m_localBookRepository(std::move(localBookRepository)), m_writer(std::move(writer)),
      m_stop(stop ? std::move(stop) : StopRequest(&platform::TerminationSignals::received)) {}

BookListRequest LocalExportService::exportRequest() {
    return BookListRequest(BookListRequest::Books::inStates({BookState::library, BookState::wishlist}))
        .ordered(BookListRequest::Order::titleIgnoringCase);
}

namespace {

// An export the end stopped is said where the end says what it stopped, and completes as stopped.
platform::Error stoppedExport(const char* textKey) {
    const QString stopped = platform::Localized::string(QLatin1String(textKey));
    platform::TerminationSignals::tellStopped(stopped);
    return platform::Error(LocalExportServiceError::stopped, stopped);
}

} // namespace

void LocalExportService::fetchBooks(LocalBookRepository::Completion<QList<Book>> completion) const {
    m_localBookRepository->fetch(exportRequest(), std::move(completion));
}

void LocalExportService::csvExport(ExportCompletion completion) {
    fetchBooks([weakSelf = weak_from_this(),
                completion = std::move(completion)](platform::Result<QList<Book>> books) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // The fetch stops when the program is asked to end.
        if (!books) {
            completion(platform::fail(self->m_stop() ? stoppedExport("CsvExportStopped") : books.error()));
            return;
        }
        completion(
            self->m_writer.write(ExportFileWriter::csvFileName, BookCsvWriter::csvText(*books).toUtf8()));
        // What the listing made and let go of goes back to the system once it is over.
        platform::FreedMemory::returnSoon();
    });
}

void LocalExportService::pdfExport(ExportCompletion completion) {
    fetchBooks([weakSelf = weak_from_this(),
                completion = std::move(completion)](platform::Result<QList<Book>> books) mutable {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        const auto complete = [completion = std::move(completion)](platform::Result<QUrl> result) {
            DispatchQueue::main().async([completion, result = std::move(result)] { completion(result); });
        };
        // The fetch stops when the program is asked to end.
        if (!books) {
            complete(platform::fail(self->m_stop() ? stoppedExport("PdfExportStopped") : books.error()));
            return;
        }
        // Laying out a large library takes seconds; the GUI thread only receives the result.
        static const DispatchQueue renderQueue(QString::fromLatin1(pdfQueueLabel),
                                               DispatchQueue::Kind::serial,
                                               platform::QualityOfService::userInitiated);
        renderQueue.async([self, books = std::move(*books), complete] {
            // Text layout arms Qt timers, which only threads that Qt started can hold.
            platform::Result<QByteArray> document = platform::fail(LocalExportServiceError::stopped);
            std::unique_ptr<QThread> layout(QThread::create(
                [&] { document = BookPdfWriter::render(books, std::nullopt, self->m_stop); }));
            layout->start();
            layout->wait();
            // A stop that comes once the listing is made still keeps it from being written.
            if (document && self->m_stop())
                document = platform::fail(LocalExportServiceError::stopped);
            if (!document) {
                if (document.error().is(LocalExportServiceError::stopped)) {
                    complete(platform::fail(stoppedExport("PdfExportStopped")));
                } else {
                    complete(platform::fail(document.error()));
                }
                return;
            }
            complete(self->m_writer.write(ExportFileWriter::pdfFileName, *document));
        });
        // What the layout made and let go of goes back to the system once it is over.
        renderQueue.async([] { platform::FreedMemory::returnSoon(); });
    });
}

} // namespace shelvara

#include "kit/transfer/LocalExportService.h"

#include "kit/transfer/BookCsvWriter.h"
#include "kit/transfer/BookPdfWriter.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QThread>
#include <memory>

namespace shelvara {

using platform::DispatchQueue;

LocalExportService::LocalExportService(std::shared_ptr<LocalBookRepository> localBookRepository)
    : LocalExportService(std::move(localBookRepository), ExportFileWriter()) {}

LocalExportService::LocalExportService(std::shared_ptr<LocalBookRepository> localBookRepository,
                                       ExportFileWriter writer)
    : m_localBookRepository(std::move(localBookRepository)), m_writer(std::move(writer)) {}

BookListRequest LocalExportService::exportRequest() {
    return BookListRequest(BookListRequest::Books::inStates({BookState::library, BookState::wishlist}))
        .ordered(BookListRequest::Order::titleIgnoringCase);
}

void LocalExportService::fetchBooks(LocalBookRepository::Completion<QList<Book>> completion) const {
    m_localBookRepository->fetch(exportRequest(), std::move(completion));
}

void LocalExportService::csvExport(ExportCompletion completion) {
    fetchBooks([weakSelf = weak_from_this(),
                completion = std::move(completion)](platform::Result<QList<Book>> books) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (!books) {
            completion(platform::fail(books.error()));
            return;
        }
        completion(
            self->m_writer.write(ExportFileWriter::csvFileName, BookCsvWriter::csvText(*books).toUtf8()));
    });
}

void LocalExportService::pdfExport(ExportCompletion completion) {
    fetchBooks([weakSelf = weak_from_this(),
                completion = std::move(completion)](platform::Result<QList<Book>> books) mutable {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (!books) {
            DispatchQueue::main().async([completion = std::move(completion), error = books.error()] {
                completion(platform::fail(error));
            });
            return;
        }
        // Laying out a large library takes seconds; the GUI thread only receives the result.
        static const DispatchQueue renderQueue(QString::fromLatin1(pdfQueueLabel),
                                               DispatchQueue::Kind::serial,
                                               platform::QualityOfService::userInitiated);
        renderQueue.async([self, books = std::move(*books), completion = std::move(completion)] {
            // Text layout arms Qt timers, which only threads that Qt started can hold.
            QByteArray document;
            std::unique_ptr<QThread> layout(
                QThread::create([&] { document = BookPdfWriter::render(books); }));
            layout->start();
            layout->wait();
            platform::Result<QUrl> written = self->m_writer.write(ExportFileWriter::pdfFileName, document);
            DispatchQueue::main().async([completion, written = std::move(written)] { completion(written); });
        });
    });
}

} // namespace shelvara

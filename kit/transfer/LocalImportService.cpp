#include "kit/transfer/LocalImportService.h"

#include "kit/transfer/CsvHeaderRecognizer.h"
#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/ImportBookReader.h"
#include "kit/transfer/LocalImportServiceError.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QThread>
#include <algorithm>

namespace shelvara {

namespace {

using platform::DispatchQueue;
using platform::QualityOfService;

// What one import holds while it runs. It keeps its own references to the repositories, so an import
// that has started always ends with its one completion, even if the service is released meanwhile.
struct ImportRun {
    std::shared_ptr<LocalBookRepository> books;
    std::shared_ptr<RemoteBookRepository> remote;
    std::shared_ptr<ImageRepository> images;
    std::shared_ptr<CoverLookup> covers;
    ImportHeaders headers;
    QLocale locale;
    std::optional<QTimeZone> zone;
    ImportService::ImportCompletion completion;

    DispatchQueue queue{QString::fromLatin1(LocalImportService::queueLabel), DispatchQueue::Kind::concurrent,
                        QualityOfService::userInitiated};
    platform::DispatchGroup group;
    QList<CsvParser::KeyedRow> rows;
    // Changed only by barrier blocks on the import's queue.
    QList<Book> finished;

    // Appends finished books and counts their rows, and the given number of rows that made no book,
    // as done.
    static void append(const std::shared_ptr<ImportRun>& run, QList<Book> books, qsizetype skipped) {
        run->queue.asyncBarrier([run, books = std::move(books), skipped]() mutable {
            const qsizetype done = books.size() + skipped;
            run->finished.append(std::move(books));
            for (qsizetype i = 0; i < done; ++i)
                run->group.leave();
        });
    }

    // The rows from first to last (exclusive). Books that need no cover lookup are appended together;
    // a book whose cover is looked up is appended on its own when the lookup ends.
    static void work(const std::shared_ptr<ImportRun>& run, qsizetype first, qsizetype last) {
        QList<Book> ready;
        qsizetype skipped = 0;
        for (qsizetype index = first; index < last; ++index) {
            std::optional<Book> book = ImportBookReader::book(run->rows.at(index), run->headers, run->images,
                                                              run->locale, run->zone);
            if (!book) {
                ++skipped;
                continue;
            }
            if (run->remote) {
                if (auto address = run->remote->thumbnailRemoteImageUrl(*book)) {
                    book->thumbnailRemoteImageUrl = std::move(address);
                    ready.append(std::move(*book));
                    continue;
                }
            }
            // Without an ISBN there is nothing to look a cover up by.
            const std::optional<QString> isbn = ImportBookReader::lookupIsbn(*book);
            if (!isbn || !run->covers) {
                ready.append(std::move(*book));
                continue;
            }
            run->covers->lookup(
                *isbn, [run, book = std::move(*book)](std::optional<QString> volumeId) mutable {
                    if (volumeId) {
                        Book found = book;
                        found.googleId = volumeId;
                        book.thumbnailRemoteImageUrl =
                            run->remote ? run->remote->thumbnailRemoteImageUrl(found) : std::nullopt;
                        if (!book.googleId || book.googleId->isEmpty())
                            book.googleId = volumeId;
                    }
                    append(run, {std::move(book)}, 0);
                });
        }
        if (!ready.isEmpty() || skipped > 0)
            append(run, std::move(ready), skipped);
    }

    static void insert(const std::shared_ptr<ImportRun>& run) {
        const qint64 rowCount = run->rows.size();
        run->rows.clear();
        QList<Book> books = std::move(run->finished);
        run->finished.clear();
        run->books->insert(books, [run, rowCount](platform::Result<ImportResponse> stored) {
            const ImportService::ImportCompletion completion = std::move(run->completion);
            if (!stored) {
                completion(platform::fail(stored.error()));
                return;
            }
            ImportResponse response;
            response.total = rowCount;
            response.success = stored->success;
            // Rows that made no book never reached the repository; they failed here.
            response.failure = rowCount - stored->total + stored->failure;
            completion(response);
        });
    }
};

} // namespace

LocalImportService::LocalImportService(std::shared_ptr<LocalBookRepository> localBookRepository,
                                       std::shared_ptr<RemoteBookRepository> remoteBookRepository,
                                       std::shared_ptr<ImageRepository> imageRepository,
                                       std::shared_ptr<platform::UrlSession> session,
                                       std::optional<CoverLookupSettings> coverLookupSettings,
                                       CoverLookupLimits coverLookupLimits)
    : m_localBookRepository(std::move(localBookRepository)),
      m_remoteBookRepository(std::move(remoteBookRepository)), m_imageRepository(std::move(imageRepository)),
      m_session(std::move(session)), m_coverLookupSettings(std::move(coverLookupSettings)),
      m_coverLookupLimits(coverLookupLimits) {}

void LocalImportService::setLocale(const QLocale& locale, const std::optional<QTimeZone>& zone) {
    m_locale = locale;
    m_zone = zone;
}

platform::Result<QStringList> LocalImportService::csvHeaders(const QByteArray& data) {
    return CsvHeaderRecognizer::csvHeaders(data);
}

ImportHeaders LocalImportService::fillImportHeaders(const QStringList& headers) {
    return CsvHeaderRecognizer::fillImportHeaders(headers);
}

void LocalImportService::csvImport(const QByteArray& data, const ImportHeaders& importHeaders,
                                   ImportCompletion completion) {
    auto run = std::make_shared<ImportRun>();
    run->books = m_localBookRepository;
    run->remote = m_remoteBookRepository;
    run->images = m_imageRepository;
    run->headers = importHeaders;
    run->locale = m_locale;
    run->zone = m_zone;
    run->completion = std::move(completion);
    std::shared_ptr<platform::UrlSession> session = m_session ? m_session : platform::UrlSession::shared();
    run->covers = std::make_shared<CoverLookup>(
        std::move(session), m_coverLookupSettings.value_or(CoverLookupSettings::fromStandardDefaults()),
        m_coverLookupLimits);

    // Decoding and parsing a large file takes a while; the caller's thread (often the GUI's) goes on.
    run->queue.async([run, data] {
        const platform::Result<QString> text = CsvImportFile::decode(data);
        if (!text) {
            run->completion(platform::fail(text.error()));
            return;
        }
        CsvParser reader = CsvHeaderRecognizer::readerFor(*text);
        if (reader.headers().isEmpty()) {
            run->completion(platform::fail(platform::Error(LocalImportServiceError::notCsvFile,
                                                           QStringLiteral("the file has no header line"))));
            return;
        }
        if (!run->books) {
            run->completion(platform::fail(
                platform::Error::generic(QStringLiteral("the import has no book repository to store into"))));
            return;
        }
        run->rows = reader.keyedRows();

        // Rows are worked on in parallel, in runs of a few: one task and one append per row would
        // cost more in hand-overs than the rows cost to read.
        const DispatchQueue rowQueue = DispatchQueue::global(QualityOfService::userInitiated);
        const qsizetype rowCount = run->rows.size();
        const qsizetype runLength =
            std::clamp<qsizetype>(rowCount / (std::max(1, QThread::idealThreadCount()) * 4), 1, 256);
        for (qsizetype first = 0; first < rowCount; first += runLength) {
            const qsizetype last = std::min(rowCount, first + runLength);
            for (qsizetype i = first; i < last; ++i)
                run->group.enter();
            rowQueue.async([run, first, last] { ImportRun::work(run, first, last); });
        }
        // The last row's barrier has run once the group is empty; the insert follows as a barrier too.
        run->group.notify(rowQueue, [run] { run->queue.asyncBarrier([run] { ImportRun::insert(run); }); });
    });
}

} // namespace shelvara

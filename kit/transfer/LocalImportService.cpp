#include "kit/transfer/LocalImportService.h"

#include "kit/transfer/CsvHeaderRecognizer.h"
#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/ImportBookReader.h"
#include "kit/transfer/ImportCoverPass.h"
#include "kit/transfer/LocalImportServiceError.h"
#include "platform/core/FreedMemory.h"
#include "platform/core/LongWork.h"
#include "platform/core/TerminationSignals.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QHash>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <map>

namespace shelvara {

namespace {

using platform::DispatchQueue;
using platform::QualityOfService;

// What one import holds while it runs. It keeps its own references to the repositories, so an import
// that has started always ends with its one completion, even if the service is released meanwhile (the
// service's end waits for it).
struct ImportRun {
    static constexpr const char* workName = "the import";

    // Counts the import among the service's work until everything else here has been let go (members end
    // in the reverse order of their declaration).
    PendingWork::Ticket ticket;
    std::shared_ptr<LocalBookRepository> books;
    std::shared_ptr<RemoteBookRepository> remote;
    std::shared_ptr<ImageRepository> images;
    std::shared_ptr<ImportCoverPass> coverPass;
    std::shared_ptr<CoverLookup> covers;
    ImportHeaders headers;
    QLocale locale;
    std::optional<QTimeZone> zone;
    ImportService::ImportCompletion completion;

    DispatchQueue queue{QString::fromLatin1(LocalImportService::queueLabel), DispatchQueue::Kind::concurrent,
                        QualityOfService::userInitiated};
    platform::DispatchGroup group;
    // The decoded file, where its records start, and the cell separator; the data rows' cells are keyed by
    // the column names as each row is read.
    QString text;
    QList<qsizetype> recordStarts;
    QString separator;
    QStringList columns;
    // The rows (from 0, the record after the header line) left out before they are read, each with its
    // note.
    QHash<qsizetype, QString> leftOut;
    // Changed only by barrier blocks on the import's queue: the books of each run of rows by its first
    // row, as the runs end; then all of them in the file's order.
    std::map<qsizetype, QList<Book>> finishedRuns;
    QList<Book> finished;
    qsizetype rowsRead = 0;

    // Keeps the finished books of the run that starts at row `first`, and counts the rows they were read
    // from as done.
    static void append(const std::shared_ptr<ImportRun>& run, qsizetype first, QList<Book> books,
                       qsizetype rows) {
        run->queue.asyncBarrier([run, first, books = std::move(books), rows]() mutable {
            run->finishedRuns.emplace(first, std::move(books));
            run->rowsRead += rows;
            run->group.leave();
        });
    }

    // The books in the order of their rows: when rows of the file name one book, the store writes them
    // in that order and the book keeps what the last row says, whichever worker read it.
    static void collect(const std::shared_ptr<ImportRun>& run) {
        qsizetype count = 0;
        for (const auto& [first, books] : run->finishedRuns)
            count += books.size();
        run->finished.reserve(count);
        for (auto& [first, books] : run->finishedRuns)
            run->finished.append(std::move(books));
        run->finishedRuns.clear();
    }

    // The rows from first to last (exclusive), read from the text and appended together. Their records
    // are cut from the text where the file's records start: the reader reads them as it would within the
    // whole text. A book gets its cover address here only when the catalogue composes it from the book's
    // volume id; the others are looked up after the import, in the background.
    static void work(const std::shared_ptr<ImportRun>& run, qsizetype first, qsizetype last) {
        // Asked to end, the program reads no more rows: none of them is stored.
        if (platform::TerminationSignals::received()) {
            append(run, first, {}, 0);
            return;
        }
        const platform::LongWork::Scope named(workName);
        const qsizetype begin = run->recordStarts.at(first + 1);
        const qsizetype end =
            last + 1 < run->recordStarts.size() ? run->recordStarts.at(last + 1) : run->text.size();
        const QList<QStringList> rows = CsvParser(run->text.sliced(begin, end - begin), run->separator,
                                                  run->columns, CsvParser::Keying::byCaller)
                                            .rows();
        // Should the reader cut these records otherwise than the file's records were found, the rows are
        // read as the reader gives them, and none of them is left out by number.
        const bool aligned = rows.size() == last - first;
        QList<Book> ready;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (aligned && run->leftOut.contains(first + i))
                continue;
            std::optional<Book> book =
                ImportBookReader::book(CsvParser::keyedRow(run->columns, rows.at(i)), run->headers,
                                       run->images, run->locale, run->zone);
            if (!book)
                continue;
            if (run->remote) {
                if (auto address = run->remote->thumbnailRemoteImageUrl(*book))
                    book->thumbnailRemoteImageUrl = std::move(address);
            }
            ready.append(std::move(*book));
        }
        append(run, first, std::move(ready), rows.size());
    }

    // A row without an ISBN has a new id, which no stored book has; when its Goodreads id is that of a
    // stored book, the row takes that book's id, so the bulk insert updates the book as it does for a
    // row whose ISBN is known instead of adding it again.
    static void matchGoodreadsIds(const std::shared_ptr<ImportRun>& run, std::function<void()> next) {
        QHash<QString, QList<qsizetype>> rowsByGoodreadsId;
        for (qsizetype i = 0; i < run->finished.size(); ++i) {
            const Book& book = run->finished.at(i);
            if (ImportBookReader::lookupIsbn(book) || !book.goodreadsId || book.goodreadsId->isEmpty())
                continue;
            rowsByGoodreadsId[*book.goodreadsId].append(i);
        }
        if (rowsByGoodreadsId.isEmpty()) {
            next();
            return;
        }
        const QStringList ids = rowsByGoodreadsId.keys();
        run->books->fetchLite(
            BookListRequest(BookListRequest::Books::withGoodreadsIds(ids)),
            [run, rowsByGoodreadsId, next = std::move(next)](platform::Result<QList<BookLite>> stored) {
                // Without the stored books the rows import as new ones, as they did before.
                if (stored) {
                    QSet<QString> matched;
                    for (const BookLite& book : *stored) {
                        if (!book.goodreadsId() || matched.contains(*book.goodreadsId()))
                            continue;
                        matched.insert(*book.goodreadsId());
                        for (const qsizetype i : rowsByGoodreadsId.value(*book.goodreadsId()))
                            run->finished[i].id = book.id();
                    }
                }
                next();
            });
    }

    // Asked to end before its books were read, the import stores none of them and says so: the end does not
    // wait for the rest of the file to be read.
    static bool stopped(const std::shared_ptr<ImportRun>& run) {
        if (!platform::TerminationSignals::received())
            return false;
        platform::TerminationSignals::tellStopped(
            QStringLiteral("the import was stopped before its books were read: none were imported"));
        run->text.clear();
        run->completion(platform::fail(platform::Error(LocalImportServiceError::stopped,
                                                       QStringLiteral("the program was asked to end"))));
        return true;
    }

    static void insert(const std::shared_ptr<ImportRun>& run) {
        const qint64 rowCount = run->rowsRead;
        QList<Book> books = std::move(run->finished);
        run->finished.clear();
        // The books whose cover is looked up once they are stored: those with an ISBN and no address.
        QStringList withoutCover;
        for (const Book& book : std::as_const(books)) {
            if ((!book.thumbnailRemoteImageUrl || book.thumbnailRemoteImageUrl->isEmpty()) &&
                ImportBookReader::lookupIsbn(book))
                withoutCover.append(book.id);
        }
        QStringList notes;
        QList<qsizetype> leftOut = run->leftOut.keys();
        std::sort(leftOut.begin(), leftOut.end());
        for (const qsizetype row : std::as_const(leftOut))
            notes.append(run->leftOut.value(row));
        if (run->coverPass && run->covers)
            run->coverPass->remember(withoutCover);
        run->books->insert(books,
                           [run, rowCount, notes, withoutCover](platform::Result<ImportResponse> stored) {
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
                               // The rows left out first, then what kept the store from taking books.
                               response.notes = notes + stored->notes;
                               completion(response);
                               // The import is over; the covers follow without holding it up, unless the
                               // program ends: they stay remembered for its next run.
                               if (run->coverPass && run->covers && !platform::TerminationSignals::received())
                                   run->coverPass->add(withoutCover, run->covers);
                               // What the run read, parsed and stored goes back to the system once it is
                               // let go of.
                               platform::FreedMemory::returnSoon();
                           });
        // The text is let go while the books are stored, not before.
        run->text.clear();
    }
};

// The notes of the rows the import leaves out before reading them: a row cut off by the file's end
// inside a quoted cell (a download or copy cut short), and rows holding a NUL character.
QHash<qsizetype, QString> rowsLeftOut(const CsvImportFile::Records& records, qsizetype rowCount) {
    QHash<qsizetype, QString> leftOut;
    // Row i is record i + 1 (record 0 is the header line); counts that differ mean nothing can be said.
    if (records.lines.size() != rowCount + 1)
        return leftOut;
    for (const qsizetype record : records.withNul)
        if (record > 0)
            leftOut.insert(record - 1, QStringLiteral("Row %1 (line %2 of the file) holds a NUL character, "
                                                      "which the import cannot take; it was not imported.")
                                           .arg(record)
                                           .arg(records.lines.at(record)));
    if (records.endsInsideQuotes && rowCount > 0)
        leftOut.insert(rowCount - 1,
                       QStringLiteral("The file ends inside a quoted cell of row %1 (line %2 of "
                                      "the file): the row was cut off and was not imported.")
                           .arg(rowCount)
                           .arg(records.lines.at(rowCount)));
    return leftOut;
}

} // namespace

LocalImportService::LocalImportService(std::shared_ptr<LocalBookRepository> localBookRepository,
                                       std::shared_ptr<RemoteBookRepository> remoteBookRepository,
                                       std::shared_ptr<ImageRepository> imageRepository,
                                       std::shared_ptr<platform::UrlSession> session,
                                       std::optional<CoverLookupSettings> coverLookupSettings,
                                       CoverLookupLimits coverLookupLimits,
                                       std::shared_ptr<platform::UserDefaults> pendingCovers)
    : m_localBookRepository(std::move(localBookRepository)),
      m_remoteBookRepository(std::move(remoteBookRepository)), m_imageRepository(std::move(imageRepository)),
      m_session(std::move(session)), m_coverLookupSettings(std::move(coverLookupSettings)),
      m_coverLookupLimits(coverLookupLimits),
      m_coverPass(std::make_shared<ImportCoverPass>(m_localBookRepository, m_remoteBookRepository,
                                                    std::move(pendingCovers))) {}

LocalImportService::~LocalImportService() {
    shutDown();
}

void LocalImportService::shutDown() {
    // An import under way is stored to the end and hands its books to the cover pass; the pass then stops,
    // leaving the books it did not look up to the next run. Nothing either started is left running on the
    // store's queue, nor holds the pass or the repositories, once this returns.
    m_imports.wait();
    m_coverPass->shutDown();
}

std::shared_ptr<ImportCoverPass> LocalImportService::coverPass() const {
    return m_coverPass;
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
    run->ticket = m_imports.begin();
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
    run->coverPass = m_coverPass;

    // Decoding and parsing a large file takes a while; the caller's thread (often the GUI's) goes on.
    run->queue.async([run, data] {
        const platform::LongWork::Scope named(ImportRun::workName);
        platform::Result<CsvImportFile::Decoded> file = CsvImportFile::read(data);
        if (ImportRun::stopped(run))
            return;
        if (!file) {
            run->completion(platform::fail(file.error()));
            return;
        }
        // The header line is cut as the reader cuts it; the rows are read and keyed by the workers below,
        // in parallel.
        run->separator = CsvHeaderRecognizer::separatorOf(file->text);
        run->columns = CsvParser::headerCells(file->text, run->separator);
        if (run->columns.isEmpty()) {
            run->completion(platform::fail(platform::Error(LocalImportServiceError::notCsvFile,
                                                           QStringLiteral("the file has no header line"))));
            return;
        }
        if (!run->books) {
            run->completion(platform::fail(
                platform::Error::generic(QStringLiteral("the import has no book repository to store into"))));
            return;
        }
        const qsizetype rowCount = file->records.lines.size() - 1;
        run->leftOut = rowsLeftOut(file->records, rowCount);
        run->recordStarts = std::move(file->records.starts);
        run->text = std::move(file->text);

        // Rows are worked on in parallel, in runs of a few: one task and one append per row would
        // cost more in hand-overs than the rows cost to read. One worker per processor takes the runs in
        // turn: a task per run, all queued at once, would have the pool start a thread for each (hundreds
        // for a large file), and the C library a heap for each of those threads, each keeping the free
        // pages at its end after the import.
        const DispatchQueue rowQueue = DispatchQueue::global(QualityOfService::userInitiated);
        const int processors = std::max(1, QThread::idealThreadCount());
        const qsizetype runLength = std::clamp<qsizetype>(rowCount / (processors * 4), 1, 256);
        const qsizetype runs = (rowCount + runLength - 1) / runLength;
        auto nextRun = std::make_shared<std::atomic<qsizetype>>(0);
        for (qsizetype i = 0; i < runs; ++i)
            run->group.enter();
        for (qsizetype worker = 0; worker < std::min<qsizetype>(runs, processors); ++worker) {
            rowQueue.async([run, nextRun, runs, runLength, rowCount] {
                for (qsizetype index = nextRun->fetch_add(1); index < runs; index = nextRun->fetch_add(1)) {
                    const qsizetype first = index * runLength;
                    ImportRun::work(run, first, std::min(rowCount, first + runLength));
                }
            });
        }
        // The last row's barrier has run once the group is empty; the insert follows as a barrier too.
        run->group.notify(rowQueue, [run] {
            run->queue.asyncBarrier([run] {
                if (ImportRun::stopped(run))
                    return;
                ImportRun::collect(run);
                ImportRun::matchGoodreadsIds(run, [run] { ImportRun::insert(run); });
            });
        });
    });
}

} // namespace shelvara

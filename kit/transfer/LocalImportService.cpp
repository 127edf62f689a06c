#include "kit/transfer/LocalImportService.h"

#include "kit/transfer/CsvHeaderRecognizer.h"
#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/ImportBookReader.h"
#include "kit/transfer/ImportCoverPass.h"
#include "kit/transfer/LocalImportServiceError.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QHash>
#include <QSet>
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
    std::shared_ptr<ImportCoverPass> coverPass;
    std::shared_ptr<CoverLookup> covers;
    ImportHeaders headers;
    QLocale locale;
    std::optional<QTimeZone> zone;
    ImportService::ImportCompletion completion;

    DispatchQueue queue{QString::fromLatin1(LocalImportService::queueLabel), DispatchQueue::Kind::concurrent,
                        QualityOfService::userInitiated};
    platform::DispatchGroup group;
    // The data rows' cells, keyed by the column names as each row is read.
    QStringList columns;
    QList<QStringList> rows;
    qint64 rowCount = 0;
    // The rows (indexes into rows) left out before they are read, each with its note.
    QHash<qsizetype, QString> leftOut;

    // Changed only by barrier blocks on the import's queue: the books read and not yet handed to the
    // store, and how the storing goes.
    QList<Book> finished;
    bool allRead = false;
    bool storing = false;
    bool ended = false;
    int parts = 0; // handed to the store so far
    ImportResponse stored;
    std::optional<platform::Error> error;
    // The books whose cover is looked up once they are stored: those with an ISBN and no address.
    QStringList withoutCover;
    // Changed only while a part is matched (one at a time): the Goodreads ids of rows without an ISBN
    // found among the books stored before, with those books' ids, and the ids this import gave the books
    // of such rows that matched none.
    QHash<QString, QString> matchedIds;
    QSet<QString> newIds;

    // The first books are stored as soon as this many are ready, while the later rows are still read; the
    // rest once every row is read, in one part (each part of more than a batch ends with a copy of the
    // store's log into its file, and a part that waits for that holds the import up).
    static constexpr qsizetype firstPart = 256;

    // Appends finished books and counts their rows, and the given number of rows that made no book,
    // as done.
    static void append(const std::shared_ptr<ImportRun>& run, QList<Book> books, qsizetype skipped) {
        run->queue.asyncBarrier([run, books = std::move(books), skipped]() mutable {
            const qsizetype done = books.size() + skipped;
            run->finished.append(std::move(books));
            for (qsizetype i = 0; i < done; ++i)
                run->group.leave();
            storeNext(run);
        });
    }

    // The rows from first to last (exclusive), appended together. A book gets its cover address here
    // only when the catalogue composes it from the book's volume id; the others are looked up after the
    // import, in the background.
    static void work(const std::shared_ptr<ImportRun>& run, qsizetype first, qsizetype last) {
        QList<Book> ready;
        qsizetype skipped = 0;
        for (qsizetype index = first; index < last; ++index) {
            if (run->leftOut.contains(index)) {
                ++skipped;
                continue;
            }
            std::optional<Book> book =
                ImportBookReader::book(CsvParser::keyedRow(run->columns, run->rows.at(index)), run->headers,
                                       run->images, run->locale, run->zone);
            if (!book) {
                ++skipped;
                continue;
            }
            if (run->remote) {
                if (auto address = run->remote->thumbnailRemoteImageUrl(*book))
                    book->thumbnailRemoteImageUrl = std::move(address);
            }
            ready.append(std::move(*book));
        }
        if (!ready.isEmpty() || skipped > 0)
            append(run, std::move(ready), skipped);
    }

    // Every row is read (a barrier block).
    static void readAll(const std::shared_ptr<ImportRun>& run) {
        run->allRead = true;
        run->rows.clear();
        storeNext(run);
    }

    // In a barrier block: hands the books read so far to the store when no part is being stored and
    // enough are ready (or every row is read), and ends the import once everything is stored.
    static void storeNext(const std::shared_ptr<ImportRun>& run) {
        if (run->storing || run->ended)
            return;
        if (run->error)
            run->finished.clear(); // nothing more is stored after a failure
        if (run->finished.isEmpty()) {
            if (run->allRead)
                end(run);
            return;
        }
        if (!run->allRead && (run->parts > 0 || run->finished.size() < firstPart))
            return;
        run->storing = true;
        ++run->parts;
        QList<Book> part = std::move(run->finished);
        run->finished.clear();
        matchGoodreadsIds(run, std::move(part),
                          [run](QList<Book> matched) { store(run, std::move(matched)); });
    }

    // A row without an ISBN has a new id, which no stored book has; when its Goodreads id is that of a
    // book stored before the import, the row takes that book's id, so the bulk insert updates the book
    // as it does for a row whose ISBN is known instead of adding it again. A book an earlier part of the
    // same file added is not such a book: rows of one file stay apart as they would in one part.
    static void matchGoodreadsIds(const std::shared_ptr<ImportRun>& run, QList<Book> part,
                                  std::function<void(QList<Book>)> next) {
        QHash<QString, QList<qsizetype>> rowsByGoodreadsId;
        for (qsizetype i = 0; i < part.size(); ++i) {
            Book& book = part[i];
            if (ImportBookReader::lookupIsbn(book) || !book.goodreadsId || book.goodreadsId->isEmpty())
                continue;
            if (const auto known = run->matchedIds.constFind(*book.goodreadsId);
                known != run->matchedIds.constEnd()) {
                book.id = *known;
                continue;
            }
            rowsByGoodreadsId[*book.goodreadsId].append(i);
        }
        if (rowsByGoodreadsId.isEmpty()) {
            next(std::move(part));
            return;
        }
        const QStringList ids = rowsByGoodreadsId.keys();
        run->books->fetchLite(BookListRequest(BookListRequest::Books::withGoodreadsIds(ids)),
                              [run, rowsByGoodreadsId, part = std::move(part),
                               next = std::move(next)](platform::Result<QList<BookLite>> stored) mutable {
                                  takeStoredIds(*run, rowsByGoodreadsId, part, stored);
                                  next(std::move(part));
                              });
    }

    // The rows of each Goodreads id take the id of the stored book that has it, if any.
    static void takeStoredIds(ImportRun& run, const QHash<QString, QList<qsizetype>>& rowsByGoodreadsId,
                              QList<Book>& part, const platform::Result<QList<BookLite>>& stored) {
        // Without the stored books the rows import as new ones, as they did before.
        if (stored) {
            for (const BookLite& book : *stored) {
                const auto goodreadsId = book.goodreadsId();
                if (!goodreadsId || run.matchedIds.contains(*goodreadsId) || run.newIds.contains(book.id()))
                    continue;
                run.matchedIds.insert(*goodreadsId, book.id());
                for (const qsizetype i : rowsByGoodreadsId.value(*goodreadsId))
                    part[i].id = book.id();
            }
        }
        for (auto rows = rowsByGoodreadsId.cbegin(); rows != rowsByGoodreadsId.cend(); ++rows)
            if (!run.matchedIds.contains(rows.key()))
                for (const qsizetype i : rows.value())
                    run.newIds.insert(part[i].id);
    }

    static void store(const std::shared_ptr<ImportRun>& run, QList<Book> part) {
        QStringList withoutCover;
        for (const Book& book : std::as_const(part)) {
            if ((!book.thumbnailRemoteImageUrl || book.thumbnailRemoteImageUrl->isEmpty()) &&
                ImportBookReader::lookupIsbn(book))
                withoutCover.append(book.id);
        }
        if (run->coverPass && run->covers)
            run->coverPass->remember(withoutCover);
        run->books->insert(part, [run, withoutCover](platform::Result<ImportResponse> stored) {
            run->queue.asyncBarrier([run, stored = std::move(stored), withoutCover] {
                run->storing = false;
                if (!stored) {
                    run->error = stored.error();
                } else {
                    run->stored.total += stored->total;
                    run->stored.success += stored->success;
                    run->stored.failure += stored->failure;
                    run->withoutCover.append(withoutCover);
                }
                storeNext(run);
            });
        });
    }

    static void end(const std::shared_ptr<ImportRun>& run) {
        run->ended = true;
        const ImportService::ImportCompletion completion = std::move(run->completion);
        if (run->error) {
            completion(platform::fail(*run->error));
            return;
        }
        QStringList notes;
        QList<qsizetype> leftOut = run->leftOut.keys();
        std::sort(leftOut.begin(), leftOut.end());
        for (const qsizetype row : std::as_const(leftOut))
            notes.append(run->leftOut.value(row));
        ImportResponse response;
        response.total = run->rowCount;
        response.success = run->stored.success;
        // Rows that made no book never reached the repository; they failed here.
        response.failure = run->rowCount - run->stored.total + run->stored.failure;
        response.notes = notes;
        completion(response);
        // The import is over; the covers follow without holding it up.
        if (run->coverPass && run->covers)
            run->coverPass->add(run->withoutCover, run->covers);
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
    // The program ends: no further cover page is asked for; answers under way are still stored.
    m_coverPass->cancel();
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
        platform::Result<CsvImportFile::Decoded> file = CsvImportFile::read(data);
        if (!file) {
            run->completion(platform::fail(file.error()));
            return;
        }
        // The rows are keyed by the workers below, in parallel.
        CsvParser reader = CsvHeaderRecognizer::readerFor(file->text, CsvParser::Keying::byCaller);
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
        run->columns = reader.headers();
        run->rows = reader.rows();
        run->rowCount = run->rows.size();
        run->leftOut = rowsLeftOut(file->records, run->rows.size());
        file->text.clear();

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
        // The last row's barrier has run once the group is empty.
        run->group.notify(rowQueue, [run] { run->queue.asyncBarrier([run] { ImportRun::readAll(run); }); });
    });
}

} // namespace shelvara

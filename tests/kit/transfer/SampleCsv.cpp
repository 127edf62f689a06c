/*
 * Reads the sample through the import's own parser, header matching and book reader, then copies
 * the resulting books in rotation and writes them with the export's CSV writer.
 */
#include "kit/transfer/SampleCsv.h"

#include "kit/transfer/BookCsvWriter.h"
#include "kit/transfer/CsvHeaderRecognizer.h"
#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/ImportBookReader.h"

#include <QFile>

namespace transfertest {

using namespace shelvara;

QByteArray sampleBooksCsv(int count) {
    QFile sample(QStringLiteral(SHELVARA_GOODREADS_SAMPLE));
    if (!sample.open(QIODevice::ReadOnly))
        return {};
    const CsvParser reader = CsvHeaderRecognizer::readerFor(*CsvImportFile::decode(sample.readAll()));
    const ImportHeaders headers = CsvHeaderRecognizer::fillImportHeaders(reader.headers());
    QList<Book> sampleBooks;
    for (const CsvParser::KeyedRow& row : reader.keyedRows())
        if (auto book = ImportBookReader::book(row, headers, nullptr))
            sampleBooks.append(std::move(*book));
    // Without this check, the remainder below would divide by zero.
    if (sampleBooks.isEmpty())
        return {};
    QList<Book> books;
    for (int i = 0; i < count; ++i) {
        Book book = sampleBooks.at(i % sampleBooks.size());
        // Pads the index to ten digits after 979, so 42 gives 9790000000042. Copies of the same
        // sample book therefore differ in id and ISBN-13.
        book.id = QStringLiteral("979%1").arg(i, 10, 10, QLatin1Char('0'));
        book.isbn13 = book.id;
        book.isbn10 = std::nullopt;
        book.goodreadsId = std::nullopt;
        book.googleId = std::nullopt;
        book.thumbnailRemoteImageUrl = std::nullopt;
        books.append(std::move(book));
    }
    return BookCsvWriter::csvText(books).toUtf8();
}

} // namespace transfertest

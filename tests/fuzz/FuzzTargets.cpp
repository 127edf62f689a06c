#include "FuzzTargets.h"

#include "kit/model/Book.h"
#include "kit/model/BookLink.h"
#include "kit/remote/GoodreadsBookDetails.h"
#include "kit/remote/GoodreadsSearchList.h"
#include "kit/remote/GoogleBook.h"
#include "kit/remote/Item.h"
#include "kit/remote/JsonReader.h"
#include "kit/transfer/CoverLookup.h"
#include "kit/transfer/CsvHeaderRecognizer.h"
#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/ImportBookReader.h"

#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

namespace {

// Stops the run with a message: an invariant of the result does not hold.
void require(bool condition, const char* what) {
    if (condition)
        return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

// Every field of a book that a caller may read, so that a value the reader left broken is touched.
void touch(const shelvara::Book& book) {
    volatile qsizetype sink = book.title.value_or(QString()).size() +
                              book.authors().value_or(QString()).size() + book.categoryList.size() +
                              book.id.size();
    (void)sink;
}

// An import file: its column names, the first guess of the columns' fields, and a book per row.
void csvImport(const QByteArray& input) {
    const auto text = shelvara::CsvImportFile::decode(input);
    const auto columns = shelvara::CsvHeaderRecognizer::csvHeaders(input);
    require(text.has_value() || !columns.has_value(), "column names of a file that is not text");
    if (!text)
        return;
    for (const QString& separator : {QStringLiteral(","), QStringLiteral(";")})
        require(shelvara::CsvParser::headerCells(*text, separator) ==
                    shelvara::CsvParser(*text, separator).headers(),
                "the header line read alone differs from the one the whole text gives");
    const shelvara::CsvParser reader = shelvara::CsvHeaderRecognizer::readerFor(*text);
    require(columns.has_value() == !reader.headers().isEmpty(), "column names without a header line");
    // The import names rows by the records it counts itself: they must be the reader's rows.
    const qsizetype records = shelvara::CsvImportFile::records(*text).lines.size();
    require(records == (reader.headers().isEmpty() ? 0 : reader.rows().size() + 1),
            "the records counted for messages differ from the reader's rows");
    if (columns)
        require(*columns == reader.headers(), "the column names differ from the reader's headers");
    const shelvara::ImportHeaders headers =
        shelvara::CsvHeaderRecognizer::fillImportHeaders(reader.headers());
    const QTimeZone zone(QByteArrayLiteral("UTC"));
    for (const shelvara::CsvParser::KeyedRow& row : reader.keyedRows()) {
        for (auto cell = row.cbegin(); cell != row.cend(); ++cell)
            require(reader.headers().contains(cell.key()), "a row holds a cell of no column");
        if (const auto book = shelvara::ImportBookReader::book(row, headers, nullptr, QLocale::c(), zone)) {
            touch(*book);
            if (const auto isbn = shelvara::ImportBookReader::lookupIsbn(*book))
                require(!isbn->isEmpty(), "an empty ISBN is looked up");
        }
    }
}

// A Google Books answer: a search answer, or the details of one volume.
void googleBooks(const QByteArray& input) {
    if (const auto answer = shelvara::JsonReader::decode<shelvara::GoogleBook>(input);
        answer && answer->items)
        for (const shelvara::Item& item : *answer->items)
            touch(shelvara::Book(item, nullptr));
    if (const auto item = shelvara::JsonReader::decode<shelvara::Item>(input))
        touch(shelvara::Book(*item, nullptr));
}

// A Goodreads answer: a search answer, or the details of one book.
void goodreads(const QByteArray& input) {
    if (const auto answer = shelvara::GoodreadsSearchList::parse(input);
        answer && answer->search && answer->search->results)
        for (const shelvara::GoodreadsWork& work : answer->search->results->work)
            touch(shelvara::Book(work, nullptr));
    if (const auto answer = shelvara::GoodreadsBookDetails::parse(input); answer && answer->book)
        touch(shelvara::Book(*answer->book, nullptr));
}

// A book's web page, read for the volume id of its front cover.
void coverPage(const QByteArray& input) {
    static const QUrl page(QStringLiteral("https://books.google.com/books?vid=ISBN9780441013593"));
    static const QUrl content(QStringLiteral("https://books.google.com"));
    if (const auto id = shelvara::CoverLookup::volumeId(input, page, content))
        require(!id->isEmpty(), "an empty volume id");
}

// A book link as given on the command line: an identifier read from it makes a link that reads back to it.
void bookLink(const QByteArray& input) {
    const auto id = shelvara::BookLink::bookId(QString::fromUtf8(input));
    if (!id)
        return;
    require(!id->trimmed().isEmpty(), "a blank identifier");
    const QUrl link = shelvara::BookLink::url(*id);
    require(link.toString(QUrl::FullyEncoded).size() <= shelvara::BookLink::maximumLength,
            "the link of a read identifier is too long");
    const auto again = shelvara::BookLink::bookId(link);
    require(again.has_value() && *again == *id, "the link of a read identifier does not read back to it");
}

const Target all[] = {
    {"csv-import", csvImport}, {"google-books", googleBooks}, {"goodreads", goodreads},
    {"cover-page", coverPage}, {"book-link", bookLink},
};

} // namespace

std::span<const Target> targets() {
    return all;
}

const Target* target(const char* name) {
    for (const Target& candidate : all)
        if (std::strcmp(candidate.name, name) == 0)
            return &candidate;
    return nullptr;
}

} // namespace fuzz

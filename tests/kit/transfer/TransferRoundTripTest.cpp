// A library exported to CSV and imported into an empty library comes back with everything the import
// reads: texts with quotes, semicolons and line breaks, identifiers, authors, dates, ratings and lists.

#include "TestPrinters.h"
#include "TransferTestSupport.h"
#include "kit/transfer/LocalExportService.h"
#include "kit/transfer/LocalImportService.h"
#include "platform/core/Clock.h"
#include "support/StubHttpServer.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <atomic>
#include <gtest/gtest.h>

using namespace shelvara;
using namespace transfertest;

namespace {

// Cuts a date down to its day, so a changed time of day does not count as a loss. A missing date
// becomes "none" and matches only another missing date.
QString day(const std::optional<QDateTime>& date) {
    return date ? platform::Clock::day(*date).toString(Qt::ISODate) : QStringLiteral("none");
}

// Keeps the list order, so authors that come back in another order fail the comparison. Author ids
// are not compared.
QStringList authorNames(const Book& book) {
    QStringList names;
    for (const Author& author : book.authorList)
        names.append(author.completeNameSurname());
    return names;
}

// Sorted, so that the order of the categories does not matter.
QStringList categoryNames(const Book& book) {
    QStringList names;
    for (const Category& category : book.categoryList)
        names.append(category.name());
    names.sort();
    return names;
}

} // namespace

// Exports one library, imports the bytes into another, and compares the two field by field. Books
// are paired by title; their ids and tags are not compared.
TEST(TransferRoundTrip, ExportedLibraryImportsBackWithoutLoss) {
    const TransferLibrary source = TransferLibrary::open();
    store(source, exportLibrary());
    auto exporter =
        std::make_shared<LocalExportService>(source.books, ExportFileWriter(testsupport::makeTempDir()));
    const auto url = await<QUrl>([&](auto completion) { exporter->csvExport(completion); });
    ASSERT_TRUE(url);
    QFile file(url->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    testsupport::StubHttpServer site; // knows no book: covers are not the point here
    CoverLookupSettings settings;
    // Both addresses lead to the local stub, so that the cover lookup stays on this machine and
    // its requests can be counted.
    settings.webAddress = QUrl(site.baseAddress());
    settings.contentAddress = QUrl(site.baseAddress());
    // The second library has a folder of its own, so the books found in it later can only have
    // come through the CSV.
    const TransferLibrary target = TransferLibrary::open();
    auto importer = std::make_shared<LocalImportService>(target.books, catalogue(), nullptr,
                                                         std::make_shared<platform::UrlSession>(), settings);
    // The callback shares ownership of the flag, which therefore stays valid if the callback
    // outlives the test body. It is set before the import starts, so the end of the pass cannot be
    // missed.
    auto passEnded = std::make_shared<std::atomic<bool>>(false);
    importer->coverPass()->setFinished([passEnded](ImportCoverPass::Summary) { *passEnded = true; });
    const auto headers = importer->csvHeaders(bytes);
    ASSERT_TRUE(headers);
    const auto response = await<ImportResponse>([&](auto completion) {
        importer->csvImport(bytes, importer->fillImportHeaders(*headers), completion);
    });
    ASSERT_TRUE(response) << response.error().description().toStdString();
    // exportLibrary() holds five books, but "Nowhere" is in no list and is not exported, which
    // leaves four.
    EXPECT_EQ(*response, (ImportResponse{4, 4, 0}));

    // The originals are read back from their store rather than taken from exportLibrary(), so both
    // sides have been through the same kind of storage.
    const QList<Book> before = source.all();
    const QList<Book> after = target.all();
    ASSERT_EQ(after.size(), 4);
    for (const Book& original : before) {
        if (original.state == BookState::none)
            continue;
        // A missing title counts as an empty one. Just one book lacks a title and the others all
        // differ, so each original finds a single match.
        const QString title = original.title.value_or(QString());
        const auto match = std::find_if(after.begin(), after.end(), [&](const Book& book) {
            return book.title.value_or(QString()) == title;
        });
        // Has to stop the test here, because the iterator is dereferenced next.
        ASSERT_NE(match, after.end()) << title.toStdString();
        const Book& copy = *match;
        const std::string name = title.toStdString();
        EXPECT_EQ(copy.isbn10, original.isbn10) << name;
        EXPECT_EQ(copy.isbn13, original.isbn13) << name;
        EXPECT_EQ(copy.googleId, original.googleId) << name;
        EXPECT_EQ(copy.goodreadsId, original.goodreadsId) << name;
        EXPECT_EQ(authorNames(copy), authorNames(original)) << name;
        EXPECT_EQ(categoryNames(copy), categoryNames(original)) << name;
        EXPECT_EQ(copy.language, original.language) << name;
        EXPECT_EQ(copy.publisher, original.publisher) << name;
        EXPECT_EQ(day(copy.releaseDate), day(original.releaseDate)) << name;
        EXPECT_EQ(day(copy.startReadingDate), day(original.startReadingDate)) << name;
        EXPECT_EQ(day(copy.endReadingDate), day(original.endReadingDate)) << name;
        EXPECT_EQ(copy.description, original.description) << name;
        EXPECT_EQ(copy.averageRating, original.averageRating) << name;
        EXPECT_EQ(copy.pageCount, original.pageCount) << name;
        EXPECT_EQ(copy.state, original.state) << name;
        EXPECT_EQ(copy.readStatus, original.readStatus) << name;
        EXPECT_EQ(copy.personalComment, original.personalComment) << name;
    }
    // The one ISBN-only book asked the site for its cover, once the import was over.
    ASSERT_TRUE(testsupport::waitUntil([&] { return passEnded->load(); }));
    // That book is "the "Left" Hand", with an ISBN-10 and no Google id. Dune has a Google id,
    // while "Zebra" and the untitled book have no ISBN. Counting after the pass has ended makes
    // sure no request is still to come.
    EXPECT_EQ(site.requestCount(), 1);
}

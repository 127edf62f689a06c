// The PDF listing, read back with poppler's tools: A4 pages of 595.2 x 841.8 points, the text in order, and
// the 50-point margins.

#include "kit/transfer/BookPdfWriter.h"
#include "ExportFixtures.h"
#include "TestPrinters.h"
#include "kit/transfer/ExportFileWriter.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using shelvara::Book;
using shelvara::BookPdfWriter;
using namespace transfertest;

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Saves the document in the test output folder (so a person can look at it) and returns its path.
QString save(const QString& name, const QByteArray& pdf) {
    const auto url = shelvara::ExportFileWriter(testsupport::outputDir()).write(name, pdf);
    return url ? url->toLocalFile() : QString();
}

int pageCount(const QString& path) {
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run("pdfinfo", {path}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The size of each page as pdfinfo reports it ("595.2 x 841.8 pts (A4)").
QStringList pageSizes(const QString& path) {
    static const QRegularExpression size(QStringLiteral("Page +\\d+ size: +([^\\n]*\\S)"));
    QStringList sizes;
    auto it = size.globalMatch(run("pdfinfo", {"-f", "1", "-l", "1000", path}));
    while (it.hasNext())
        sizes.append(it.next().captured(1));
    return sizes;
}

QString text(const QString& path) {
    return run("pdftotext", {"-layout", path, "-"});
}

class BookPdfWriterTest : public testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() ||
            QStandardPaths::findExecutable("pdfinfo").isEmpty())
            GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) is not installed";
    }
};

} // namespace

TEST(BookPdfWriterDetails, PresentPartsJoined) {
    Book book = untitledBook();
    EXPECT_EQ(BookPdfWriter::details(book), QStringLiteral("Hidden Writer"));
    book.authorList.clear();
    EXPECT_EQ(BookPdfWriter::details(book), QString());
    book.releaseDate = QDateTime(QDate(1999, 12, 31), QTime(23, 30), QTimeZone::utc());
    EXPECT_EQ(BookPdfWriter::details(book, exportZone), QStringLiteral("2000"));
    EXPECT_EQ(BookPdfWriter::details(duneBook(), exportZone), QStringLiteral("Frank Herbert, Ace, 2005"));
}

TEST_F(BookPdfWriterTest, ListsLibraryThenWishlistOnA4) {
    const QString path =
        save(QStringLiteral("Shelvara.pdf"),
             BookPdfWriter::render({unlistedBook(), leftHandBook(), untitledBook(), duneBook()}, exportZone));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(pageSizes(path), QStringList{QStringLiteral("595.2 x 841.8 pts (A4)")});

    const QString content = text(path);
    const qsizetype library = content.indexOf(QStringLiteral("Library"));
    const qsizetype dune = content.indexOf(QStringLiteral("Dune"));
    const qsizetype duneDetails = content.indexOf(QStringLiteral("Frank Herbert, Ace, 2005"));
    const qsizetype wishlist = content.indexOf(QStringLiteral("Wishlist"));
    const qsizetype leftHand = content.indexOf(QStringLiteral("The \"Left\" Hand"));
    const qsizetype leftHandDetails = content.indexOf(QStringLiteral("Ursula K. Le Guin, Anon"));
    EXPECT_GE(library, 0) << content.toStdString();
    EXPECT_GT(dune, library);
    EXPECT_GT(duneDetails, dune);
    EXPECT_GT(wishlist, duneDetails);
    EXPECT_GT(leftHand, wishlist);
    EXPECT_GT(leftHandDetails, leftHand);
    EXPECT_FALSE(content.contains(QStringLiteral("Nowhere")));       // state none
    EXPECT_FALSE(content.contains(QStringLiteral("Hidden Writer"))); // no title
}

TEST_F(BookPdfWriterTest, EmptyLibraryIsOnePageWithTheHeading) {
    const QString path = save(QStringLiteral("Shelvara-empty.pdf"), BookPdfWriter::render({}));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(pageCount(path), 1);
    EXPECT_EQ(text(path).simplified(), QStringLiteral("Library"));
}

TEST_F(BookPdfWriterTest, LongLibraryFlowsOverPagesWithinTheMargins) {
    QList<Book> books;
    for (int i = 0; i < 150; ++i) {
        Book book = duneBook();
        book.title = QStringLiteral("Book %1").arg(i, 3, 10, QLatin1Char('0'));
        books.append(book);
    }
    const QString path = save(QStringLiteral("Shelvara-long.pdf"), BookPdfWriter::render(books, exportZone));
    ASSERT_FALSE(path.isEmpty());
    const int pages = pageCount(path);
    EXPECT_GT(pages, 2);
    EXPECT_EQ(pageSizes(path), QStringList(pages, QStringLiteral("595.2 x 841.8 pts (A4)")));

    const QString boxes = run("pdftotext", {"-bbox", path, "-"});
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    int words = 0;
    auto it = word.globalMatch(boxes);
    while (it.hasNext()) {
        const auto match = it.next();
        ++words;
        // Glyph boxes may reach a little beyond the line box; 2 points of slack.
        EXPECT_GE(match.captured(1).toDouble(), 48.0) << match.captured(5).toStdString();
        EXPECT_GE(match.captured(2).toDouble(), 48.0) << match.captured(5).toStdString();
        EXPECT_LE(match.captured(3).toDouble(), 595.2 - 48.0) << match.captured(5).toStdString();
        EXPECT_LE(match.captured(4).toDouble(), 841.8 - 48.0) << match.captured(5).toStdString();
    }
    EXPECT_GT(words, 150 * 5);
    // Every book once: no line is repeated on a neighbouring page.
    const QString content = text(path);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(content.count(QStringLiteral("Book %1").arg(i, 3, 10, QLatin1Char('0'))), 1) << i;
}

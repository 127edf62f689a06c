// The PDF listing, read back with poppler's tools: A4 pages of 595.2 x 841.8 points, the text in order, and
// the 50-point margins.

#include "kit/transfer/BookPdfWriter.h"
#include "ExportFixtures.h"
#include "PdfListing.h"
#include "TestPrinters.h"
#include "TransferTestSupport.h"
#include "kit/transfer/LocalExportServiceError.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using shelvara::Book;
using shelvara::BookPdfWriter;
using namespace transfertest;

namespace {

QString run(const QString& program, const QStringList& arguments) {
    testsupport::StartedProgram process;
    process.start(program, arguments);
    if (!process.waitForFinished() || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Saves the document in the test output folder (so a person can look at it) and returns its path.
QString save(const QString& name, const platform::Result<QByteArray>& pdf) {
    if (!pdf) {
        ADD_FAILURE() << "no document: " << pdf.error().description().toStdString();
        return {};
    }
    return savePdf(name, *pdf);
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
        if (!canReadPdf())
            GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) is not installed";
    }
};

Book titled(const QString& title, shelvara::BookState state = shelvara::BookState::library) {
    Book book = duneBook();
    book.title = title;
    book.state = state;
    return book;
}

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
    EXPECT_EQ(pdfPageCount(path), 1);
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
    const int pages = pdfPageCount(path);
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

namespace {

// Listings that the runs of pages must lay out as one layout of the whole does: many runs whose last page
// begins within a wrapped title, a title whose lines fill pages on their own, and titles and details whose
// line feeds (in each of their forms) begin paragraphs of their own.
struct RunCase {
    const char* name;
    QList<Book> books;
};

QList<Book> wrappedTitles(int count) {
    static const QStringList words = {u"river"_qs, u"Silent"_qs, u"garden"_qs, u"Città"_qs, u"of"_qs,
                                      u"the"_qs,   u"winter"_qs, u"Über"_qs,   u"stone"_qs};
    QList<Book> books;
    for (int i = 0; i < count; ++i) {
        QStringList title = {numberedTitlePrefix(i)};
        for (int word = 0; word < 30 + i % 17; ++word)
            title.append(words[(i + word * 7) % words.size()]);
        books.append(titled(title.join(u' '),
                            i % 4 == 3 ? shelvara::BookState::wishlist : shelvara::BookState::library));
    }
    return books;
}

QList<Book> titleOverPages(int lineCount = 3000, int count = 300) {
    QStringList lines;
    for (int line = 0; line < lineCount; ++line)
        lines.append(QStringLiteral("line %1 of the long one").arg(line));
    QList<Book> books = numberedLibrary(count);
    books.insert(count / 2, titled(lines.join(QChar::LineSeparator)));
    return books;
}

QList<Book> lineFeeds(int count = 1200) {
    static const QStringList feeds = {
        u"\n"_qs,  u"\r\n"_qs, u"\r"_qs, QString(QChar::ParagraphSeparator), QString(QChar::LineSeparator),
        u"\n\n"_qs};
    QList<Book> books = numberedLibrary(count);
    for (qsizetype i = 0; i < books.size(); ++i) {
        if (!books[i].title || i % 3 != 0)
            continue;
        const QString& feed = feeds[i / 3 % feeds.size()];
        books[i].title = *books[i].title + feed + QStringLiteral("second part") + feed;
        books[i].publisher = feed + QStringLiteral("Feed Press") + feed + QStringLiteral("Lane");
    }
    return books;
}

} // namespace

TEST_F(BookPdfWriterTest, RunsOfPagesGiveThePagesOfOneLayout) {
    const RunCase cases[] = {
        {"wrapped", wrappedTitles(1500)}, {"over-pages", titleOverPages()}, {"line-feeds", lineFeeds()}};
    for (const RunCase& runCase : cases) {
        SCOPED_TRACE(runCase.name);
        BookPdfWriter::Layouts layouts;
        const QString runs = save(
            QStringLiteral("Shelvara-runs-%1.pdf").arg(runCase.name),
            BookPdfWriter::render(runCase.books, exportZone, {}, BookPdfWriter::defaultRunShare, &layouts));
        const QString one = savePdf(QStringLiteral("Shelvara-one-layout-%1.pdf").arg(runCase.name),
                                    renderAsOneLayout(runCase.books, exportZone));
        ASSERT_FALSE(runs.isEmpty());
        const int pages = pdfPageCount(runs);
        // Enough pages for many runs.
        EXPECT_GT(pages, 60);
        EXPECT_EQ(pages, pdfPageCount(one));
        const QStringList runPages = pdfPages(runs);
        const QStringList onePages = pdfPages(one);
        ASSERT_EQ(runPages.size(), onePages.size());
        for (qsizetype page = 0; page < runPages.size(); ++page)
            ASSERT_EQ(runPages[page], onePages[page]) << "page " << page + 1;
        EXPECT_EQ(layouts.pagesCutByTheDrawing, 0) << layouts.runs << " runs";
    }
}

// A listing of a few hundred books laid out in short runs (the run's reach cut down, so that it spans
// some ten to a few hundred runs: runs of a couple of pages, of about one page, and runs that add a
// paragraph or two to the page carried over) gives the pages of one layout of the whole: wrapped titles whose
// lines run across a run's last page, a title over several pages, and line feeds in titles and details.
TEST_F(BookPdfWriterTest, ShortRunsGiveThePagesOfOneLayout) {
    const RunCase cases[] = {{"numbered", numberedLibrary(400)},
                             {"wrapped", wrappedTitles(150)},
                             {"over-pages", titleOverPages(400, 100)},
                             {"line-feeds", lineFeeds(300)}};
    for (const RunCase& runCase : cases) {
        SCOPED_TRACE(runCase.name);
        const QStringList one =
            pdfPages(savePdf(QStringLiteral("Shelvara-one-layout-short-%1.pdf").arg(runCase.name),
                             renderAsOneLayout(runCase.books, exportZone)));
        ASSERT_GT(one.size(), 10);
        for (const double share : {0.05, 0.01, 0.002}) {
            SCOPED_TRACE(share);
            BookPdfWriter::Layouts layouts;
            const QString runs =
                save(QStringLiteral("Shelvara-short-runs-%1-%2.pdf").arg(runCase.name).arg(share),
                     BookPdfWriter::render(runCase.books, exportZone, {}, share, &layouts));
            ASSERT_FALSE(runs.isEmpty());
            const QStringList runPages = pdfPages(runs);
            ASSERT_EQ(runPages.size(), one.size());
            for (qsizetype page = 0; page < runPages.size(); ++page)
                ASSERT_EQ(runPages[page], one[page]) << "page " << page + 1;
            // The layout's page ends are where the drawing takes them: no page is laid out twice for a
            // line the drawing found across the foot of a page the layout had ended above it.
            EXPECT_EQ(layouts.pagesCutByTheDrawing, 0) << layouts.runs << " runs";
        }
    }
}

TEST_F(BookPdfWriterTest, StopsAtTheFirstYesAndGivesNoDocument) {
    const QList<Book> books = numberedLibrary(3000);
    for (int yesAt : {1, 2, 7, 60}) {
        int asks = 0;
        const auto pdf = BookPdfWriter::render(books, exportZone, [&] { return ++asks >= yesAt; });
        ASSERT_FALSE(pdf) << yesAt;
        EXPECT_TRUE(pdf.error().is(shelvara::LocalExportServiceError::stopped));
        EXPECT_EQ(asks, yesAt);
    }
    // Asked at least once a page, however long the listing.
    int asks = 0;
    const QString path =
        save(QStringLiteral("Shelvara-asked.pdf"), BookPdfWriter::render(books, exportZone, [&] {
                 ++asks;
                 return false;
             }));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_GE(asks, pdfPageCount(path));
}

TEST_F(BookPdfWriterTest, AnEntryTooLongForAnyLayoutFailsAndNamesTheBook) {
    // Some 100,000 lines of one title: more than one layout can hold.
    const Book endless =
        titled(QStringLiteral("Endless ") + QStringList(100000, u"x"_qs).join(QChar::LineSeparator));
    const auto pdf = BookPdfWriter::render({titled(u"Before"_qs), endless, titled(u"After"_qs)}, exportZone);
    ASSERT_FALSE(pdf);
    EXPECT_TRUE(pdf.error().is(shelvara::LocalExportServiceError::cannotLayOutPdf));
    EXPECT_TRUE(pdf.error().message().contains(QStringLiteral("“Endless x x x")))
        << pdf.error().message().toStdString();
    EXPECT_LT(pdf.error().message().size(), 200);
}

/*
 * Reads a PDF back through external programs and draws a book listing as a single QTextDocument.
 * The reading functions share one process runner that turns a failure into an empty string, from
 * which they derive -1 pages or an empty list. The drawing side fills the document, fixes its page
 * size, and only then reads line positions, because the page size decides where text wraps and
 * which page a line belongs to.
 */
#include "PdfListing.h"

#include "kit/transfer/BookPdfWriter.h"
#include "kit/transfer/ExportFileWriter.h"
#include "platform/core/Localized.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace transfertest {

using shelvara::Book;
using shelvara::BookPdfWriter;
using shelvara::BookState;

namespace {

// Gives an empty string on a timeout or a non-zero exit code, so callers cannot tell a failed run
// from one that printed nothing.
QString run(const QString& program, const QStringList& arguments) {
    testsupport::StartedProgram process;
    process.start(program, arguments);
    if (!process.waitForFinished(3 * testsupport::patience) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QTextCharFormat font(double pointSize, bool bold, bool italic) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    QTextCharFormat format;
    format.setFont(font);
    return format;
}

void appendEntry(QTextCursor& cursor, const Book& book, const std::optional<QTimeZone>& zone) {
    if (!book.title)
        return;
    // insertText turns each line feed into a new block, so two of them leave one empty block above
    // the title.
    cursor.insertText(QStringLiteral("\n\n") + *book.title, font(14, true, false));
    cursor.insertText(QStringLiteral("\n") + BookPdfWriter::details(book, zone), font(10, false, true));
}

} // namespace

bool canReadPdf() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

int pdfPageCount(const QString& path) {
    const auto match =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {path}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QStringList pdfPages(const QString& path) {
    // The "-" sends the text to standard output. "a\fb\f" splits into "a", "b" and an empty tail,
    // which is dropped; a failed run splits into one empty string and so ends as an empty list.
    QStringList pages = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).split(u'\f');
    // pdftotext ends every page with a form feed.
    if (!pages.isEmpty() && pages.last().isEmpty())
        pages.removeLast();
    return pages;
}

QString savePdf(const QString& name, const QByteArray& pdf) {
    const auto url = shelvara::ExportFileWriter(testsupport::outputDir()).write(name, pdf);
    return url ? url->toLocalFile() : QString();
}

QByteArray renderAsOneLayout(const QList<Book>& books, const std::optional<QTimeZone>& zone) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(BookPdfWriter::marginPoints, BookPdfWriter::marginPoints,
                                               BookPdfWriter::marginPoints, BookPdfWriter::marginPoints),
                                     QPageLayout::Point));
    QTextDocument document;
    document.setDocumentMargin(0);
    // Measures the text at the writer's resolution; with the default metrics, lines would wrap at
    // other places than the PDF needs.
    document.documentLayout()->setPaintDevice(&writer);

    // Points into the caller's list, which stays unchanged during the call. Wishlist books wait
    // here until the library books are written; books in neither state are left out.
    QList<const Book*> wishlist;
    QTextCursor cursor(&document);
    cursor.insertText(platform::Localized::string(QStringLiteral("Library")), font(20, true, false));
    for (const Book& book : books) {
        if (book.state == BookState::library)
            appendEntry(cursor, book, zone);
        else if (book.state == BookState::wishlist)
            wishlist.append(&book);
    }
    if (!wishlist.isEmpty()) {
        cursor.insertText(QStringLiteral("\n\n") + platform::Localized::string(QStringLiteral("Wishlist")),
                          font(20, true, false));
        for (const Book* book : wishlist)
            appendEntry(cursor, *book, zone);
    }

    // Any difference between Qt's page size and BookPdfWriter's paper size is added to the drawing
    // area in device units. At 1200 dots per inch a point is 16.67 units, so half a point adds
    // about 8.3.
    const QSizeF written = writer.pageLayout().fullRect(QPageLayout::Point).size();
    const double unitsPerPoint = writer.resolution() / 72.0;
    const QSizeF area(writer.width() + (BookPdfWriter::paperWidthPoints - written.width()) * unitsPerPoint,
                      writer.height() +
                          (BookPdfWriter::paperHeightPoints - written.height()) * unitsPerPoint);
    document.setPageSize(area);
    // Laid out again in one go: Qt's layout in steps may leave a line across a page's foot where a step
    // takes up from the one before.
    document.pageCount();
    document.markContentsDirty(0, document.characterCount());
    const int pages = std::max(1, document.pageCount());

    // The lines in order, each on the page that holds its middle.
    QPainter painter(&writer);
    int current = -1;
    // Moves forward only, one page at a time, so pages without lines are written too. The restore
    // drops the old page's shift, clip and pen before the next page sets its own.
    const auto turnTo = [&](int page) {
        while (current < page) {
            if (current >= 0) {
                painter.restore();
                writer.newPage();
            }
            ++current;
            painter.save();
            // Document coordinates run on across pages. With a height of 1000, page 2 is shifted
            // up by 2000 and clipped to 2000 to 3000, since the clip is given in the shifted
            // coordinates.
            painter.translate(0, -current * area.height());
            painter.setClipRect(QRectF(QPointF(0, current * area.height()), area));
            painter.setPen(Qt::black);
        }
    };
    turnTo(0);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int index = 0; index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            // With pages 1000 high, a line at 990 that is 30 high has its middle at 1005 and goes
            // to page 1, counted from 0.
            turnTo(int(std::floor((layout->position().y() + line.y() + line.height() / 2) / area.height())));
            line.draw(&painter, layout->position());
        }
    }
    turnTo(pages - 1);
    painter.restore();
    // Ending the painter makes the writer complete the PDF in the buffer; before that, the bytes
    // are not a whole document.
    painter.end();
    return bytes;
}

} // namespace transfertest

#include "kit/transfer/BookPdfWriter.h"

#include "kit/transfer/FileDateFormat.h"
#include "platform/core/Localized.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace shelvara {

namespace {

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
    cursor.insertText(QStringLiteral("\n\n") + *book.title, font(14, true, false));
    cursor.insertText(QStringLiteral("\n") + BookPdfWriter::details(book, zone), font(10, false, true));
}

// Qt writes each page's media box in whole points (A4 as 595 x 842), with the content placed from the
// box's top edge. The listing's paper is 595.2 x 841.8 points: the box keeps its top edge and loses
// 0.2 points at the bottom, so the content keeps its place. The new box is padded with spaces to the
// old one's length, which keeps the file's cross-reference offsets valid; a box that would not fit is
// left as written.
void fitMediaBoxes(QByteArray& pdf, double width, double height) {
    static const QByteArray opening = "/MediaBox [0 0 ";
    for (qsizetype at = pdf.indexOf(opening); at >= 0; at = pdf.indexOf(opening, at + 1)) {
        const qsizetype close = pdf.indexOf(']', at);
        if (close < 0)
            return;
        const QList<QByteArray> corner = pdf.mid(at + opening.size(), close - at - opening.size()).split(' ');
        bool valid = false;
        const double top = corner.size() == 2 ? corner[1].toDouble(&valid) : 0;
        if (!valid || top <= height)
            continue;
        QByteArray replacement = "/MediaBox [0 " + QByteArray::number(top - height, 'f', 1) + ' ' +
                                 QByteArray::number(width, 'f', 1) + ' ' + QByteArray::number(top, 'f', 1);
        const qsizetype length = close + 1 - at;
        if (replacement.size() + 1 > length)
            continue;
        replacement.append(QByteArray(length - replacement.size() - 1, ' ')).append(']');
        pdf.replace(at, length, replacement);
    }
}

} // namespace

QString BookPdfWriter::details(const Book& book, const std::optional<QTimeZone>& zone) {
    QStringList parts;
    if (const auto authors = book.authors())
        parts.append(*authors);
    if (book.publisher)
        parts.append(*book.publisher);
    if (book.releaseDate && book.releaseDate->isValid())
        parts.append(QString::number(FileDateFormat::year(*book.releaseDate, zone)));
    return parts.join(QStringLiteral(", "));
}

void BookPdfWriter::buildText(QTextDocument& document, const QList<Book>& books,
                              const std::optional<QTimeZone>& zone) {
    QList<const Book*> library;
    QList<const Book*> wishlist;
    for (const Book& book : books) {
        if (book.state == BookState::library)
            library.append(&book);
        else if (book.state == BookState::wishlist)
            wishlist.append(&book);
    }

    QTextCursor cursor(&document);
    cursor.insertText(platform::Localized::string(QStringLiteral("Library")), font(20, true, false));
    for (const Book* book : library)
        appendEntry(cursor, *book, zone);
    if (!wishlist.isEmpty()) {
        cursor.insertText(QStringLiteral("\n\n") + platform::Localized::string(QStringLiteral("Wishlist")),
                          font(20, true, false));
        for (const Book* book : wishlist)
            appendEntry(cursor, *book, zone);
    }
}

QByteArray BookPdfWriter::render(const QList<Book>& books, const std::optional<QTimeZone>& zone) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QString());
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(marginPoints, marginPoints, marginPoints, marginPoints),
                                         QPageLayout::Point));

        QTextDocument document;
        document.setDocumentMargin(0);
        document.documentLayout()->setPaintDevice(&writer);
        buildText(document, books, zone);

        // The printable area in device units; the painter's origin is its top-left corner. Qt's page
        // is A4 in whole points; the area is adjusted to the margins on the listing's own paper.
        const QSizeF written = writer.pageLayout().fullRect(QPageLayout::Point).size();
        const double unitsPerPoint = writer.resolution() / 72.0;
        const QRectF area(QPointF(0, 0),
                          QSizeF(writer.width() + (paperWidthPoints - written.width()) * unitsPerPoint,
                                 writer.height() + (paperHeightPoints - written.height()) * unitsPerPoint));
        document.setPageSize(area.size());

        QPainter painter(&writer);
        const int pages = std::max(1, document.pageCount());
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            const QRectF pageRect = area.translated(0, page * area.height());
            painter.save();
            painter.translate(0, -pageRect.top());
            painter.setClipRect(pageRect);
            // The layout keeps every line within one page, but a line that touches the page's edge
            // would also be drawn (clipped away, yet still in the file's text) on the neighbouring
            // page; a hair's narrower selection keeps each line on its own page only.
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = pageRect.adjusted(0, 1, 0, -1);
            context.palette.setColor(QPalette::Text, Qt::black);
            document.documentLayout()->draw(&painter, context);
            painter.restore();
        }
        painter.end();
    }
    buffer.close();
    fitMediaBoxes(bytes, paperWidthPoints, paperHeightPoints);
    return bytes;
}

} // namespace shelvara

/*
 * Draws a book as a row: cover at the left, title, authors and loan text beside it, chips at the
 * bottom, marks at the top right. content() first decides from the options and the book which
 * parts are shown, and paint() relies on it when it reads optional values. paint() then works from
 * the outside in: the selection mark and the icons narrow the text, and the chip rows limit the
 * height left for the loan text. The row height depends on neither width nor book, so long texts
 * are elided or clipped instead of making the row grow.
 */
#include "app/shell/books/BookCollectionViewCell.h"

#include "app/shell/controls/ColorHelpers.h"
#include "app/shell/controls/LongDateFormat.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/ViewHelpers.h"
#include "platform/core/Localized.h"

#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace shelvara {

namespace {

constexpr qreal padding = 16;
constexpr qreal iconSide = 18;
constexpr qreal chipHeight = 22;

// Up to maxLines lines of the text wrapped at word boundaries, the last one elided; how many were drawn.
int drawLines(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, int maxLines) {
    if (text.isEmpty() || maxLines <= 0)
        return 0;
    QFontMetricsF metrics(font);
    painter.setFont(font);
    if (metrics.horizontalAdvance(text) <= box.width()) {
        painter.drawText(QRectF(box.left(), box.top(), box.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop, text);
        return 1;
    }
    QTextLayout layout(text, font);
    layout.beginLayout();
    qreal y = box.top();
    int drawn = 0;
    while (drawn < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set first, as it decides where the line breaks and so what
        // textLength() gives.
        line.setLineWidth(box.width());
        // The last allowed line takes all the remaining text and not just what wrapped into it, so
        // that the ellipsis shows that something is missing. With maxLines 2, a title of four
        // lines is drawn as its first line and then the other three joined and elided.
        const bool last = drawn == maxLines - 1;
        QString part = text.mid(line.textStart(), last ? text.size() - line.textStart() : line.textLength());
        if (last)
            part = metrics.elidedText(part.simplified(), Qt::ElideRight, box.width());
        painter.drawText(QRectF(box.left(), y, box.width(), metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                         part.trimmed());
        y += metrics.height();
        ++drawn;
    }
    layout.endLayout();
    return drawn;
}

const QFont& loanFont() {
    return BookCellProtocol::font(12);
}

const QFont& chipFont() {
    return BookCellProtocol::font(12, QFont::DemiBold);
}

qreal chipWidth(const QString& text) {
    // Leaves 8 units on either side of the text, which paintChip() centres.
    return QFontMetricsF(chipFont()).horizontalAdvance(text) + 16;
}

// A capsule chip; returns its width.
qreal paintChip(QPainter& painter, const QPointF& origin, const QString& text,
                const std::optional<QColor>& fill, const QColor& textColor) {
    const QRectF chip(origin, QSizeF(chipWidth(text), chipHeight));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(textColor, 1));
    painter.setBrush(fill ? QBrush(*fill) : QBrush(Qt::NoBrush));
    // Moved in by half the pen width, so the border stays inside the chip.
    painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), chipHeight / 2, chipHeight / 2);
    painter.setFont(chipFont());
    painter.drawText(chip, Qt::AlignCenter, text);
    painter.restore();
    return chip.width();
}

// The rounded tile with its light shadow, drawn once per size and colour and then copied (GUI thread only).
void paintTile(QPainter& painter, const QRectF& tile, const QColor& background) {
    static QHash<QString, QImage> drawn;
    // Room around the tile for its shadow, which would otherwise be cut off at the image's edge.
    constexpr int margin = 8;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size = tile.size().toSize();
    // The size is in logical units, so the ratio belongs in the key. The shades for hover and
    // highlight get entries of their own.
    const QString key = QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) +
                        QLatin1Char('@') + QString::number(ratio) + background.name(QColor::HexArgb);
    auto found = drawn.find(key);
    if (found == drawn.end()) {
        // A new width adds an entry, as when a window is resized, so the hash is emptied once it
        // has passed 64.
        if (drawn.size() > 64)
            drawn.clear();
        // A tile of 300 by 100 at a ratio of 2 makes an image of 632 by 232 pixels, the margin
        // counted on both sides.
        QImage image(((QSizeF(size) + QSizeF(2 * margin, 2 * margin)) * ratio).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter imagePainter(&image);
        imagePainter.setRenderHint(QPainter::Antialiasing);
        const QRectF local(margin, margin, size.width(), size.height());
        ViewHelpers::paintShadow(imagePainter, local, BookCollectionViewCell::cornerRadius, 0.1f, 4, 1);
        imagePainter.setPen(Qt::NoPen);
        imagePainter.setBrush(background);
        imagePainter.drawRoundedRect(local, BookCollectionViewCell::cornerRadius,
                                     BookCollectionViewCell::cornerRadius);
        imagePainter.end();
        found = drawn.insert(key, image);
    }
    painter.drawImage(tile.topLeft() - QPointF(margin, margin), *found);
}

} // namespace

QSize BookCollectionViewCell::coverSize() const {
    const int height = isCompact ? compactCoverHeight : standardCoverHeight;
    // Multiplying before dividing keeps the 2:3 shape as close as whole numbers allow: a height of
    // 100 gives a width of 66.
    return QSize(height * 2 / 3, height);
}

int BookCollectionViewCell::heightForWidth(int, const Book&) const {
    return isCompact ? compactHeight : standardHeight;
}

QString BookCollectionViewCell::loanText(const QDateTime& date) {
    return platform::Localized::string(QStringLiteral("LoanStart")) + QStringLiteral(" - ") +
           LongDateFormat::format(date);
}

QStringList BookCollectionViewCell::loanLines(const QDateTime& date, qreal width, int maxLines) {
    const QFontMetricsF metrics(loanFont());
    const QString text = loanText(date);
    // A limit below 2, zero included, still gives one line.
    if (maxLines < 2 || metrics.horizontalAdvance(text) <= width)
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    // Break where the date starts rather than inside the date.
    const QString lead = platform::Localized::string(QStringLiteral("LoanStart")) + QStringLiteral(" -");
    const QString day = LongDateFormat::format(date);
    return {metrics.elidedText(lead, Qt::ElideRight, width), metrics.elidedText(day, Qt::ElideRight, width)};
}

BookCollectionViewCell::Content BookCollectionViewCell::content(const Book& book) const {
    Content content;
    content.stateMark = showCategory && book.state != BookState::none;
    content.readMark = book.readStatus != ReadStatus::toRead;
    // Compact rows show no loan. Otherwise, with showLoanDate on, a lent book gets the label if
    // its date is known and nothing if it is not; with it off, the book gets the icon, so label
    // and icon do not appear together.
    const bool lent = book.loaned.has_value() && !isCompact;
    content.loanLabel = lent && showLoanDate && book.loanedDate.has_value();
    content.loanMark = lent && !showLoanDate;
    content.tagRow = !isCompact && !book.tagList.isEmpty() && showTagList;
    content.seriesChip = !isCompact && book.series.has_value() && showSeries;
    // In a full-size row the authors get a second line when neither chip row needs the space.
    content.authorLines = (!isCompact && !content.tagRow && !content.seriesChip) ? 2 : 1;
    return content;
}

void BookCollectionViewCell::paint(QPainter& painter, const platform::CellContext& cell,
                                   const Book& book) const {
    const Content shown = content(book);
    const QRectF tile = QRectF(cell.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = secondaryGroupedBackground();
    if (cell.highlighted)
        background = background.darker(108);
    else if (cell.hovered)
        background = background.darker(103);
    paintTile(painter, tile, background);
    if (cell.focused) {
        // The ring is 2 wide, so moving it in by 1 keeps it inside the tile.
        painter.setPen(QPen(tint(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    }

    const QSize cover = coverSize();
    const QRectF coverBox(tile.left() + padding, tile.center().y() - cover.height() / 2.0, cover.width(),
                          cover.height());
    paintCover(painter, covers, book, coverBox, cover, true);

    // The right edge for the text. In selection mode the mark and its gap take 36 units off it.
    qreal right = tile.right() - padding;
    if (isSelectionEnabled) {
        const QRectF mark(right - 24, tile.center().y() - 12, 24, 24);
        paintSelectionMark(painter, mark, select(book));
        right = mark.left() - 12;
    }
    // Marks at the top right, outermost first.
    qreal iconLeft = right;
    auto icon = [&](const QString& name, const QColor& color) {
        // A mark uses 24 units, 18 for itself and 6 for the gap. From a right edge of 284 the
        // first starts at 266 and the second at 242, and the title then has to end at 236.
        iconLeft -= iconSide;
        paintIcon(painter, name, QRectF(iconLeft, tile.top() + padding, iconSide, iconSide), color);
        iconLeft -= 6;
    };
    if (shown.stateMark)
        icon(book.state == BookState::library ? QStringLiteral("book.fill") : QStringLiteral("bookmark.fill"),
             book.state == BookState::library ? QColor(255, 149, 0) : QColor(255, 59, 48));
    if (shown.readMark)
        icon(book.readStatus == ReadStatus::read ? QStringLiteral("checkmark.circle.fill")
                                                 : QStringLiteral("eyeglasses"),
             book.readStatus == ReadStatus::read ? QColor(52, 199, 89) : QColor(142, 142, 147));
    if (shown.loanMark)
        icon(QStringLiteral("person.2.fill"), QColor(142, 142, 147));

    const qreal textLeft = coverBox.right() + 12;
    const QFont& titleFont = BookCellProtocol::font(15, QFont::DemiBold);
    const QFont& authorFont = BookCellProtocol::font(13);
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    painter.setPen(primaryText());
    // At least one line is counted, so the authors keep their place when the title is missing. A
    // title that fits on one line pulls them up.
    const int titleLines = std::max(
        1, drawLines(painter, QRectF(textLeft, tile.top() + padding, iconLeft - textLeft, titleHeight * 2),
                     book.title.value_or(QString()), titleFont, isCompact ? 1 : 2));
    qreal y = tile.top() + padding + titleHeight * titleLines + 2;
    painter.setPen(secondaryText());
    drawLines(painter,
              QRectF(textLeft, y, right - textLeft, QFontMetricsF(authorFont).height() * shown.authorLines),
              book.authors().value_or(QString()), authorFont, shown.authorLines);
    y += QFontMetricsF(authorFont).height() * shown.authorLines + 2;
    // Chips at the bottom: the series above the tags; the loan label takes what is left above them.
    qreal textBottom = tile.bottom() - padding;
    // A chip row takes 28 units: 22 of height and a gap of 6.
    if (shown.tagRow)
        textBottom -= chipHeight + 6;
    if (shown.seriesChip)
        textBottom -= chipHeight + 6;
    if (shown.loanLabel) {
        const qreal lineHeight = QFontMetricsF(loanFont()).height();
        painter.setFont(loanFont());
        for (const QString& line :
             loanLines(*book.loanedDate, right - textLeft, int((textBottom - y) / lineHeight))) {
            painter.drawText(QRectF(textLeft, y, right - textLeft, lineHeight), Qt::AlignLeft | Qt::AlignTop,
                             line);
            y += lineHeight;
        }
    }

    qreal rowTop = tile.bottom() - padding - chipHeight;
    if (shown.tagRow) {
        const QRectF row(textLeft, rowTop, right - textLeft, chipHeight);
        painter.save();
        painter.setClipRect(row.adjusted(0, -1, 0, 1));
        qreal x = row.left();
        for (const Tag& tag : book.tagList) {
            // Chips past the right edge would be clipped away anyway.
            if (x > row.right())
                break;
            const QColor text = tag.color() ? textColorOn(*tag.color()) : QColor(Qt::black);
            x += paintChip(painter, QPointF(x, row.top()), tag.name(), tag.color(), text) + 6;
        }
        painter.restore();
        // The trailing 30 per cent fades into the tile.
        QLinearGradient fade(row.left() + row.width() * 0.7, 0, row.right(), 0);
        // Both ends of the fade share the tile's current shade, hover and highlight included, and
        // differ in alpha alone, so no other colour shows in between.
        QColor clear = background;
        clear.setAlpha(0);
        fade.setColorAt(0, clear);
        fade.setColorAt(1, background);
        // Drawn after restore(), because it reaches one unit further right than the clipped row.
        painter.fillRect(
            QRectF(row.left() + row.width() * 0.7, row.top() - 1, row.width() * 0.3 + 1, chipHeight + 2),
            fade);
        // The series moves up when there are tags; without them it sits at the bottom.
        rowTop -= chipHeight + 6;
    }
    if (shown.seriesChip) {
        const QString name = book.series->name();
        painter.save();
        painter.setClipRect(QRectF(textLeft, rowTop - 1, right - textLeft, chipHeight + 2));
        paintChip(painter, QPointF(textLeft, rowTop), name, std::nullopt, tint());
        painter.restore();
    }
    painter.restore();
}

} // namespace shelvara

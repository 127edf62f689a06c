/*
 * Wraps the cell painter of the current layout and adds a waiting sign for books that
 * PendingBookWrites reports. Drawing, height and spoken text come from the inner painter, with the
 * sign laid over or added; a click reaches it only when the book is not being written.
 */
#include "app/shell/books/SavingBookCell.h"

#include "app/shell/flow/PendingBookWrites.h"
#include "platform/core/Localized.h"

#include <QFontMetricsF>
#include <QPainterPath>

namespace shelvara {

bool SavingBookCell::showsSign(const Book& book) {
    return PendingBookWrites::shared().showsSign(book.id);
}

void SavingBookCell::paint(QPainter& painter, const platform::CellContext& cell, const Book& book) const {
    if (inner)
        inner->paint(painter, cell, book);
    // Comes after the inner painter, so that the veil covers what it drew.
    if (showsSign(book))
        paintSign(painter, QRectF(cell.rect));
}

void SavingBookCell::paintSign(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = BookCellProtocol::isDarkAppearance();
    // The list's own background, half see-through: the cell fades into the list, whatever its shape.
    QColor veil = BookCellProtocol::groupedBackground();
    veil.setAlpha(dark ? 150 : 175);
    painter.fillRect(box, veil);
    const QString text = platform::Localized::string(QStringLiteral("Saving"));
    const QFont& font = BookCellProtocol::font(13, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const qreal ring = 14;
    // The label below gets this width less 40, so a text 50 wide makes a badge of 94 and a label
    // of 54. In a box 80 wide the badge shrinks to 72 and the label to 32, and the text is elided.
    const qreal width = std::min(box.width() - 8, metrics.horizontalAdvance(text) + ring + 30);
    const qreal height = std::max(metrics.height(), ring) + 12;
    const QRectF badge(box.center().x() - width / 2, box.center().y() - height / 2, width, height);
    QPainterPath pill;
    pill.addRoundedRect(badge, height / 2, height / 2);
    painter.fillPath(pill, dark ? QColor(60, 60, 64) : QColor(40, 40, 44, 230));
    // A still ring with a bright arc: the badge's spinner.
    const QRectF spinner(badge.left() + 10, badge.center().y() - ring / 2, ring, ring);
    painter.setPen(QPen(QColor(255, 255, 255, 70), 2));
    painter.drawEllipse(spinner);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree from three o'clock, anticlockwise: the arc starts at twelve
    // o'clock and runs 120 degrees clockwise to four o'clock.
    painter.drawArc(spinner, 90 * 16, -120 * 16);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF label(spinner.right() + 8, badge.top(), badge.right() - spinner.right() - 16,
                       badge.height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text, Qt::ElideRight, label.width()));
    painter.restore();
}

int SavingBookCell::heightForWidth(int width, const Book& book) const {
    return inner ? inner->heightForWidth(width, book) : -1;
}

// Asks contains and not showsSign, so the click is swallowed from the start of the write, even
// before the sign is drawn.
bool SavingBookCell::click(const platform::CellContext& cell, const QPoint& position, const Book& book) {
    // A book being written takes no click of its own (a chip, a mark) until the store has answered.
    if (PendingBookWrites::shared().contains(book.id))
        return true;
    return inner && inner->click(cell, position, book);
}

QString SavingBookCell::accessibleText(const Book& book) const {
    const QString text = inner ? inner->accessibleText(book) : QString();
    if (!showsSign(book))
        return text;
    return QString(text + QStringLiteral(", ") + platform::Localized::string(QStringLiteral("Saving")));
}

} // namespace shelvara

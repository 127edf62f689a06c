/*
 * Draws an import row straight onto the painter: the title is measured first, and the detail gets
 * what is left of the width. The painted row and its accessible text both take the detail from
 * configure, so they agree on when the placeholder stands in.
 */
#include "app/settings/RightDetailPlaceholderTableViewCell.h"

#include "app/shell/controls/SelectableTableViewCell.h"

#include <QFontMetrics>

namespace shelvara {

namespace {
constexpr int sideInset = 16;
constexpr int gap = 16;
} // namespace

RightDetailPlaceholderTableViewCell::Detail
RightDetailPlaceholderTableViewCell::configure(const std::optional<QString>& detail,
                                               const QString& placeholder) {
    // Only a missing value brings the placeholder; an empty string counts as a value and is shown
    // as empty text.
    if (detail)
        return {*detail, false};
    return {placeholder, true};
}

int RightDetailPlaceholderTableViewCell::heightForWidth(int, const ImportItem&) const {
    // Grows with the font but never falls below 44: a font height of 20 gives 42 and so 44, one of
    // 30 gives 52. The width plays no part, as neither text wraps.
    return std::max(44, QFontMetrics(SelectableTableViewCell::titleFont()).height() + 22);
}

void RightDetailPlaceholderTableViewCell::paint(QPainter& painter, const platform::CellContext& cell,
                                                const ImportItem& item) const {
    SelectableTableViewCell::paintRowBackground(painter, cell);
    const QFont font = SelectableTableViewCell::titleFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    // In a row 320 wide starting at 0, the content starts at 16 and is 288 wide, so a long title
    // is held to 172. The detail then starts at 203 and has 100 left.
    const QRect content = cell.rect.adjusted(sideInset, 0, -sideInset, 0);
    // The title keeps its full width up to three fifths of the row; the detail is shortened first.
    const int titleWidth = std::min(metrics.horizontalAdvance(item.title()) + 4, content.width() * 3 / 5);
    const QRect titleRect(content.left(), content.top(), titleWidth, content.height());
    painter.setPen(cell.palette.color(QPalette::Text));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(item.title(), Qt::ElideRight, titleRect.width()));
    const Detail detail = configure(item.name, item.placeholder);
    const QRect detailRect(titleRect.right() + gap, content.top(), content.right() - titleRect.right() - gap,
                           content.height());
    painter.setPen(detail.isPlaceholder ? placeholderColor() : cell.palette.color(QPalette::Text));
    // Shortened in the middle, so that both ends of a long name stay readable, such as a file's
    // extension.
    painter.drawText(detailRect, Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(detail.text, Qt::ElideMiddle, detailRect.width()));
}

QString RightDetailPlaceholderTableViewCell::accessibleText(const ImportItem& item) const {
    return item.title() + QStringLiteral(": ") + configure(item.name, item.placeholder).text;
}

} // namespace shelvara

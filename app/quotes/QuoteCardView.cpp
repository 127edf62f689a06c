/*
 * Lays out and paints a quote card, both on screen and into an image for sharing. paintEvent and
 * renderedImage go through the same paintCard, so the picture matches the widget. heightForWidth
 * and paintCard measure the text with the same helpers and constants, so a card given its
 * preferred height has room for the wrapped text, the gap and the foot; a change to one must be
 * made in the other.
 */
#include "app/quotes/QuoteCardView.h"

#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace shelvara {

namespace {

constexpr qreal cardCornerRadius = 20;
constexpr qreal cardPadding = 28;
constexpr qreal cardLineWidth = 5;
constexpr qreal cardLineGap = 16; // between the bar and the text
constexpr qreal cardFootGap = 24; // between the text and the foot
constexpr qreal cardIconSize = 36;
constexpr qreal cardIconGap = 12;

QFont quoteFont() {
    return ScaledFont::system(22);
}

QFont bookFont() {
    return ScaledFont::system(15, QFont::DemiBold);
}

// The height of the text when wrapped to the given width. An empty text counts as one line, so an
// empty card keeps its shape.
qreal quoteHeight(const QString& text, qreal width) {
    const QFontMetricsF metrics(quoteFont());
    if (text.isEmpty())
        return metrics.height();
    // The width is kept at 1 or more for very narrow cards, and the huge height leaves the wrapped
    // text room to grow downwards.
    return metrics.boundingRect(QRectF(0, 0, std::max<qreal>(1, width), 1e7), Qt::TextWordWrap, text).height();
}

// What is left for the text beside both paddings, the bar and its gap: a card 480 wide leaves 480
// - 56 - 5 - 16 = 403.
qreal quoteWidth(qreal cardWidth) {
    return cardWidth - 2 * cardPadding - cardLineWidth - cardLineGap;
}

} // namespace

QuoteCardView::QuoteCardView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("containerView"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts to ask heightForWidth, since the wrapped text makes the height depend on the
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QuoteCardView::setQuoteText(const QString& text) {
    m_quoteText = text;
    // A new text can change the height, so the layout must ask again. Title and style leave the
    // size alone and only repaint.
    updateGeometry();
    update();
}

void QuoteCardView::setBookTitle(const std::optional<QString>& title) {
    m_bookTitle = title;
    update();
}

void QuoteCardView::setStyle(Style style) {
    m_style = style;
    update();
}

QColor QuoteCardView::backgroundColor() const {
    return m_style == Style::dark ? QColor(Qt::black) : QColor(Qt::white);
}

QColor QuoteCardView::quoteTextColor() const {
    return m_style == Style::dark ? QColor(Qt::white) : QColor(Qt::black);
}

int QuoteCardView::heightForWidth(int width) const {
    // The fixed parts add up to 56 + 24 + 36 = 116. A text 50.2 high gives 166.2, rounded up to
    // 167 so that the last line is not cut.
    return int(std::ceil(2 * cardPadding + quoteHeight(m_quoteText, quoteWidth(width)) + cardFootGap + cardIconSize));
}

QSize QuoteCardView::sizeHint() const {
    return QSize(480, heightForWidth(480));
}

void QuoteCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter, QRectF(rect()));
}

qreal QuoteCardView::renderScale() const {
    return std::max<qreal>(devicePixelRatioF(), minimumRenderScale);
}

QImage QuoteCardView::renderedImage() const {
    const qreal ratio = renderScale();
    // The size is in pixels: a card of 300 by 200 on a screen with ratio 1 is rendered at 2,
    // giving 600 by 400.
    QImage image(QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    // A widget without area, or a failed allocation, gives a null image, which cannot be painted
    // on; callers must expect it.
    if (image.isNull())
        return image;
    // Must be set before the painter is opened: it lets paintCard go on drawing in points while
    // the image holds more pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCard(painter, QRectF(0, 0, width(), height()));
    return image;
}

void QuoteCardView::paintCard(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath card;
    card.addRoundedRect(rect, cardCornerRadius, cardCornerRadius);
    painter.fillPath(card, backgroundColor());

    const qreal textHeight = quoteHeight(m_quoteText, quoteWidth(rect.width()));
    // The bar is as tall as the text but no shorter than it is wide, so its round ends keep their
    // shape.
    const QRectF line(rect.left() + cardPadding, rect.top() + cardPadding, cardLineWidth, std::max(cardLineWidth, textHeight));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colors::defaultTintColor());
    painter.drawRoundedRect(line, cardLineWidth / 2, cardLineWidth / 2);

    const QRectF text(line.right() + cardLineGap, rect.top() + cardPadding, quoteWidth(rect.width()), textHeight);
    painter.setFont(quoteFont());
    painter.setPen(quoteTextColor());
    painter.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_quoteText);

    // The foot is measured from the bottom edge, so any extra height of the widget falls between
    // text and foot.
    const qreal footTop = rect.bottom() - cardPadding - cardIconSize;
    const QRectF icon(rect.left() + cardPadding, footTop, cardIconSize, cardIconSize);
    const qreal pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The icon is requested in device pixels to stay sharp: 36 points at ratio 2 ask for 72 by 72.
    const QSize iconPixels(int(std::ceil(cardIconSize * pixelRatio)), int(std::ceil(cardIconSize * pixelRatio)));
    QPainterPath iconClip;
    iconClip.addRoundedRect(icon, 8, 8);
    // The inner save and restore limit the rounded clip to the icon; without them the title would
    // be clipped away.
    painter.save();
    painter.setClipPath(iconClip);
    painter.drawImage(icon, Icons::image(QStringLiteral("app-icon-default"), iconPixels));
    painter.restore();

    if (m_bookTitle && !m_bookTitle->isEmpty()) {
        const QRectF title(icon.right() + cardIconGap, footTop, rect.right() - cardPadding - icon.right() - cardIconGap, cardIconSize);
        painter.setFont(bookFont());
        painter.setPen(QColor(142, 142, 147));
        const QString elided = QFontMetricsF(bookFont()).elidedText(*m_bookTitle, Qt::ElideRight, title.width());
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    }
    painter.restore();
}

} // namespace shelvara

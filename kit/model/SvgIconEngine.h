#pragma once
// Paints one SVG drawing of the icon set at any size and scale. Symbol drawings are templates: their dark
// parts take the tint (or the palette's text colour) and their white parts become transparent.

#include <QColor>
#include <QIconEngine>
#include <QImage>

namespace shelvara {

class SvgIconEngine : public QIconEngine {
public:
    SvgIconEngine(QByteArray svg, bool isTemplate, QColor tint);

    // The drawing rendered into an image of the size in pixels.
    static QImage render(const QByteArray& svg, const QSize& size, bool isTemplate, const QColor& tint,
                         QIcon::Mode mode = QIcon::Normal);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    QByteArray m_svg;
    bool m_isTemplate;
    QColor m_tint;
};

} // namespace shelvara

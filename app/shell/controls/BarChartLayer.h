#pragma once
// The drawing surface of a bar chart: a flat list of rounded rectangles and texts (its sublayers), each
// drawn at its frame. A sublayer added with an old frame and animation moves there from the old frame
// (a rectangle also resizes from the old size) over 0.75 s, ease-in-ease-out; the recorded frame is always
// the final one. Removing the sublayers ends a running animation.

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace shelvara {

class BarChartLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int animationMilliseconds = 750;

    struct Sublayer {
        enum class Kind { rectangle, text };
        Kind kind = Kind::rectangle;
        QRectF frame;
        // Fill of a rectangle, colour of a text.
        QColor color;
        double cornerRadius = 0;
        QFont font;
        QString text;
        // Where the sublayer moves from while the animation runs; none when it appears in place.
        std::optional<QRectF> animatedFrom;
    };

    explicit BarChartLayer(QWidget* parent = nullptr);

    // A rectangle filled with the colour, its corner radius half its width (a bar's ends are round).
    void addRectangleLayer(const QRectF& frame, const QColor& color, bool animated,
                           const std::optional<QRectF>& oldFrame);
    // A text centred at the top of its frame, as plain text, in the face of the font at the given size.
    void addTextLayer(const QRectF& frame, const QColor& color, const QFont& font, double fontSize,
                      const QString& text, bool animated, const std::optional<QRectF>& oldFrame);
    void removeAllSublayers();

    const std::vector<Sublayer>& sublayers() const { return m_sublayers; }
    bool isAnimating() const { return !m_animation.isNull(); }
    // Where a sublayer is drawn at the present point of the animation.
    QRectF presentationFrame(const Sublayer& sublayer) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void add(Sublayer sublayer, bool animated, const std::optional<QRectF>& oldFrame);

    std::vector<Sublayer> m_sublayers;
    double m_progress = 1;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace shelvara

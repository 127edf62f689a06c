#pragma once
// The horizontally scrolling viewport of a bar chart: it shows its content view at an offset, with insets
// that the content may scroll into. The user scrolls with the wheel or by dragging, within the content
// and its insets; code may set any offset (a negative one shifts the content right). No scroll bars.

#include <QMargins>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace shelvara {

class BarChartScrollView : public QWidget {
    Q_OBJECT
public:
    explicit BarChartScrollView(QWidget* parent = nullptr);

    // The scrolled content; the view takes it as its child.
    QWidget* contentView() const { return m_content; }
    void setContentView(QWidget* view);

    QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF& size);
    QMargins contentInset() const { return m_contentInset; }
    void setContentInset(const QMargins& inset);

    // The point of the content shown at the view's top-left corner (the animation's end while animating).
    QPointF contentOffset() const { return m_contentOffset; }
    // Moves there, over 0.3 s when animated; the offset is taken as given.
    void setContentOffset(const QPointF& offset, bool animated = false);
    // The horizontal offsets a user can scroll between.
    double minimumOffsetX() const;
    double maximumOffsetX() const;

signals:
    void didScroll();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(const QPointF& shownOffset);
    void scrollBy(double dx);

    QPointer<QWidget> m_content;
    QSizeF m_contentSize;
    QMargins m_contentInset;
    QPointF m_contentOffset;
    QPointer<QVariantAnimation> m_animation;
    std::optional<double> m_dragStartX;
    double m_dragStartOffset = 0;
};

} // namespace shelvara

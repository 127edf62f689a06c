/*
 * Shows a child widget through a viewport by moving the child to the negative of the offset. Wheel
 * and drag input pass through scrollBy, which clamps to the user's range, and then
 * setContentOffset, which stores the offset, places the content and emits didScroll. Offsets set
 * by code skip the clamp. The stored offset is the target, while the child's position is what is
 * on screen during an animation.
 */
#include "app/shell/controls/BarChartScrollView.h"

#include "app/shell/controls/Animations.h"

#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace shelvara {

BarChartScrollView::BarChartScrollView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void BarChartScrollView::setContentView(QWidget* view) {
    if (m_content == view)
        return;
    // The view owns its content, so the replaced widget is deleted, once control is back in the
    // event loop.
    if (m_content)
        m_content->deleteLater();
    m_content = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    place(m_contentOffset);
}

void BarChartScrollView::setContentSize(const QSizeF& size) {
    m_contentSize = size;
    place(m_contentOffset);
}

void BarChartScrollView::setContentInset(const QMargins& inset) {
    m_contentInset = inset;
}

double BarChartScrollView::minimumOffsetX() const {
    return -m_contentInset.left();
}

double BarChartScrollView::maximumOffsetX() const {
    // The lower bound keeps the range valid for std::clamp when the content is narrower than the
    // view. Without insets, content 200 wide in a view of 320 gives -120, raised to 0, so there is
    // nothing to scroll; content 784 wide gives 464.
    return std::max(minimumOffsetX(), m_contentSize.width() + m_contentInset.right() - width());
}

void BarChartScrollView::setContentOffset(const QPointF& offset, bool animated) {
    // An animation stopped before its end does not emit finished, so an interrupted move sends no
    // didScroll of its own.
    if (m_animation)
        m_animation->stop();
    // Starts from where the content is drawn now, not from the stored target, so a move that
    // interrupts another goes on without a jump.
    const QPointF from = m_content ? QPointF(-m_content->x(), -m_content->y()) : m_contentOffset;
    m_contentOffset = offset;
    if (!animated) {
        place(offset);
        emit didScroll();
        return;
    }
    m_animation = Animations::run(
        this, 300, QEasingCurve(QEasingCurve::InOutQuad),
        [this, from, offset](double progress) { place(from + (offset - from) * progress); },
        [this] { emit didScroll(); });
}

void BarChartScrollView::place(const QPointF& shownOffset) {
    if (!m_content)
        return;
    m_content->setGeometry(int(std::lround(-shownOffset.x())), int(std::lround(-shownOffset.y())),
                           int(std::ceil(m_contentSize.width())), int(std::ceil(m_contentSize.height())));
}

void BarChartScrollView::scrollBy(double dx) {
    const double x = std::clamp(m_contentOffset.x() + dx, minimumOffsetX(), maximumOffsetX());
    if (x != m_contentOffset.x())
        setContentOffset(QPointF(x, m_contentOffset.y()));
}

void BarChartScrollView::wheelEvent(QWheelEvent* event) {
    // Either wheel direction scrolls along the chart.
    QPoint delta = event->pixelDelta();
    // Devices without pixel deltas report angles; a usual wheel notch of 120 scrolls by 60.
    if (delta.isNull())
        delta = event->angleDelta() / 2;
    const int amount = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    const double before = m_contentOffset.x();
    scrollBy(-amount);
    // At either end of the range the clamp leaves the offset as it was, which is how the end is
    // detected.
    if (m_contentOffset.x() != before)
        event->accept();
    else
        event->ignore(); // the page around scrolls instead
}

void BarChartScrollView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && maximumOffsetX() > minimumOffsetX()) {
        m_dragStartX = event->position().x();
        m_dragStartOffset = m_contentOffset.x();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void BarChartScrollView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragStartX) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The target is measured from the press, not from the last move, so clamped steps add up no
    // error. Pressed at 200 with offset 100 and moved to 150, the target is 150.
    const double target = m_dragStartOffset - (event->position().x() - *m_dragStartX);
    scrollBy(target - m_contentOffset.x());
}

void BarChartScrollView::mouseReleaseEvent(QMouseEvent* event) {
    m_dragStartX.reset();
    QWidget::mouseReleaseEvent(event);
}

void BarChartScrollView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(m_contentOffset);
}

} // namespace shelvara

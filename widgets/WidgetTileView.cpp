/*
 * Shows one tile and sorts mouse input into clicks, drags and menu requests. A left press stores
 * its position in m_pressedAt; moving far enough clears it, and a left release counts as a click
 * only while it is still set. Clicks and menu requests leave through the two callbacks, either of
 * which may be unset.
 */
#include "widgets/WidgetTileView.h"

#include "widgets/WidgetRenderer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace shelvara {

WidgetTileView::WidgetTileView(const WidgetTile& tile, QWidget* parent) : QWidget(parent), m_tile(tile) {
    setFixedSize(WidgetFamilies::pointSize(tile.family).toSize());
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tile.title);
    setAccessibleName(tile.title);
}

void WidgetTileView::setEntry(const WidgetEntry& entry) {
    m_tile.entry = entry;
    update();
}

void WidgetTileView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    WidgetRenderer::draw(painter, m_tile.entry, m_tile.family, QRectF(rect()));
}

void WidgetTileView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->globalPosition().toPoint();
    QWidget::mousePressEvent(event);
}

void WidgetTileView::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes, 3 across and 4 down being 7; anything below the drag
    // threshold still leaves a click possible.
    if (m_pressedAt && (event->globalPosition().toPoint() - *m_pressedAt).manhattanLength() >=
                           QApplication::startDragDistance()) {
        // Moving the pointer while pressed moves the window instead of opening the book.
        m_pressedAt.reset();
        // In a window with a frame the drag only cancels the click.
        if (QWindow* handle = window()->windowHandle();
            handle && window()->windowFlags() & Qt::FramelessWindowHint)
            handle->startSystemMove();
    }
    QWidget::mouseMoveEvent(event);
}

void WidgetTileView::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = event->button() == Qt::LeftButton && m_pressedAt;
    // Cleared before onClick runs and on a release outside the tile too, so no press carries over
    // into the next one.
    m_pressedAt.reset();
    if (click && rect().contains(event->position().toPoint()) && onClick)
        onClick();
    QWidget::mouseReleaseEvent(event);
}

void WidgetTileView::contextMenuEvent(QContextMenuEvent* event) {
    if (onContextMenu)
        onContextMenu(event->globalPos());
}

} // namespace shelvara

#pragma once
// One placed widget in the board window: draws its entry at its family's size and reports a click (press
// and release without moving), a drag (the window follows, for a frameless board) and its context menu.

#include "widgets/WidgetBoardViewProtocol.h"

#include <QPoint>
#include <QWidget>
#include <functional>

namespace shelvara {

class WidgetTileView : public QWidget {
    Q_OBJECT
public:
    explicit WidgetTileView(const WidgetTile& tile, QWidget* parent = nullptr);

    const WidgetTile& tile() const { return m_tile; }
    void setEntry(const WidgetEntry& entry);

    std::function<void()> onClick;
    std::function<void(const QPoint& globalPosition)> onContextMenu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    WidgetTile m_tile;
    std::optional<QPoint> m_pressedAt;
};

} // namespace shelvara

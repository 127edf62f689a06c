#pragma once
// The window of the widgets program: the placed widgets as tiles in rows, each opening its book when
// clicked; a tile's menu chooses its book or removes it, and the window's menu adds a widget. Frameless,
// it floats over a transparent background and moves by dragging a tile.

#include "widgets/WidgetBoardPresenter.h"
#include "widgets/WidgetBoardViewProtocol.h"

#include <QHash>
#include <QWidget>
#include <memory>

class QLabel;
class QMenu;

namespace shelvara {

class BookChoiceDialog;
class WidgetTileView;

class WidgetBoardWindow : public QWidget,
                          public WidgetBoardViewProtocol,
                          public std::enable_shared_from_this<WidgetBoardWindow> {
    Q_OBJECT
public:
    static constexpr int spacing = 16;
    // Tiles fill a row up to this width (two medium tiles side by side).
    static constexpr int rowWidth = 364 * 2 + spacing;

    // Call start() once the window is owned by a shared pointer.
    WidgetBoardWindow(std::shared_ptr<WidgetBoardPresenter> presenter, bool frameless);
    ~WidgetBoardWindow() override;
    void start();

    void showTiles(const QList<WidgetTile>& tiles) override;
    void showEntry(const QString& instanceId, const WidgetEntry& entry) override;
    void showBookChoices(const QString& instanceId, const QList<INBookIdentifier>& choices,
                         const std::optional<QString>& chosen) override;
    void showMessage(const QString& message) override;

    const std::shared_ptr<WidgetBoardPresenter>& presenter() const { return m_presenter; }
    QList<WidgetTileView*> tileViews() const;
    BookChoiceDialog* choiceDialog() const;
    // The menus, as a right click shows them (for tests).
    QMenu* makeTileMenu(const QString& instanceId);
    QMenu* makeBoardMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void addWidgetMenu(QMenu* menu);
    void layoutTiles();

    std::shared_ptr<WidgetBoardPresenter> m_presenter;
    bool m_frameless = false;
    QHash<QString, WidgetTileView*> m_tiles;
    QList<WidgetTileView*> m_order;
    QLabel* m_emptyHint = nullptr;
};

} // namespace shelvara

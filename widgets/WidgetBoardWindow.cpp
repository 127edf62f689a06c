/*
 * Turns the presenter's calls into child widgets and the user's clicks and menu choices into calls
 * on the presenter. A change to the set of tiles rebuilds all tile views and lays them out anew,
 * while a new entry only updates the view it belongs to. The window shares ownership of the
 * presenter, which knows the window only weakly, so neither keeps the other alive in a circle.
 * Callbacks carry instance ids rather than view pointers, because a rebuild deletes the views.
 */
#include "widgets/WidgetBoardWindow.h"

#include "platform/core/Localized.h"
#include "widgets/BookChoiceDialog.h"
#include "widgets/WidgetTileView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>

namespace shelvara {

namespace {

QString text(const char* key) {
    return platform::Localized::string(QString::fromLatin1(key));
}

} // namespace

WidgetBoardWindow::WidgetBoardWindow(std::shared_ptr<WidgetBoardPresenter> presenter, bool frameless)
    : m_presenter(std::move(presenter)), m_frameless(frameless) {
    setWindowTitle(text("WidgetsWindowTitle"));
    if (m_frameless) {
        setWindowFlag(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // Stays hidden until layoutTiles first runs and finds no tiles.
    m_emptyHint = new QLabel(text("NoWidgetsHint"), this);
    m_emptyHint->setTextFormat(Qt::PlainText);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    // Readable on a frameless board too, whose own background is transparent.
    m_emptyHint->setAutoFillBackground(true);
    m_emptyHint->hide();
}

WidgetBoardWindow::~WidgetBoardWindow() {
    m_presenter->detachView();
}

void WidgetBoardWindow::start() {
    // shared_from_this throws unless a shared pointer already owns the window, which is why this
    // cannot happen in the constructor.
    m_presenter->attach(shared_from_this());
}

QList<WidgetTileView*> WidgetBoardWindow::tileViews() const {
    return m_order;
}

BookChoiceDialog* WidgetBoardWindow::choiceDialog() const {
    return findChild<BookChoiceDialog*>();
}

void WidgetBoardWindow::showTiles(const QList<WidgetTile>& tiles) {
    // The list and the hash point to the same views, so both are cleared along with them and no
    // lookup can return a deleted one.
    qDeleteAll(m_order);
    m_order.clear();
    m_tiles.clear();
    for (const WidgetTile& tile : tiles) {
        auto* view = new WidgetTileView(tile, this);
        const QString id = tile.instanceId;
        view->onClick = [this, id] { m_presenter->didClickTile(id); };
        view->onContextMenu = [this, id](const QPoint& position) {
            QMenu* menu = makeTileMenu(id);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(position);
        };
        // Qt leaves a child hidden when it is added to a window that is already visible, so it is
        // shown explicitly.
        view->show();
        m_tiles.insert(id, view);
        m_order.append(view);
    }
    layoutTiles();
}

void WidgetBoardWindow::layoutTiles() {
    // Rows of tiles, each row as tall as its tallest tile.
    int x = spacing;
    int y = spacing;
    int rowHeight = 0;
    int widest = 0;
    for (WidgetTileView* view : m_order) {
        const QSize size = view->size();
        // The limit is 744 + 16 = 760. Two tiles 364 wide start at 16 and 396, and the second ends
        // at exactly 760, so it fits; a third would start at 776 and wraps. The first test keeps a
        // tile wider than the row from wrapping when it already starts one.
        if (x > spacing && x + size.width() > rowWidth + spacing) {
            x = spacing;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        view->move(x, y);
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
        // x already includes the gap after the tile, so widest needs no further right margin: two
        // tiles 364 wide give 776.
        widest = std::max(widest, x);
    }
    m_emptyHint->setVisible(m_order.isEmpty());
    QSize content(widest, y + rowHeight + spacing);
    if (m_order.isEmpty()) {
        // Without tiles widest is 0, so a fixed size of 396 by 202 stands in, leaving the hint 364
        // by 170 inside the margins.
        content = QSize(364 + 2 * spacing, 170 + 2 * spacing);
        m_emptyHint->setGeometry(QRect(QPoint(0, 0), content).adjusted(spacing, spacing, -spacing, -spacing));
    }
    setFixedSize(content);
}

void WidgetBoardWindow::showEntry(const QString& instanceId, const WidgetEntry& entry) {
    // An id without a view yields a null pointer, and the entry is ignored.
    if (WidgetTileView* view = m_tiles.value(instanceId))
        view->setEntry(entry);
}

void WidgetBoardWindow::showBookChoices(const QString& instanceId, const QList<INBookIdentifier>& choices,
                                        const std::optional<QString>& chosen) {
    // At most one choice dialog is open; deleting null when there is none does nothing.
    delete choiceDialog();
    auto* dialog = new BookChoiceDialog(choices, chosen, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    std::weak_ptr<WidgetBoardPresenter> presenter = m_presenter;
    dialog->onChoose = [presenter, instanceId](std::optional<INBookIdentifier> book) {
        if (auto strong = presenter.lock())
            strong->didChooseBook(instanceId, book);
    };
    // Returns at once, so the choice arrives later through onChoose.
    dialog->open();
}

void WidgetBoardWindow::showMessage(const QString& message) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, text("WidgetsWindowTitle"), message, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QMenu* WidgetBoardWindow::makeTileMenu(const QString& instanceId) {
    // The menu belongs to the window, not to the tile, so it outlives the rebuild that its own
    // actions set off.
    auto* menu = new QMenu(this);
    const WidgetTileView* view = m_tiles.value(instanceId);
    menu->addAction(text("ChooseBook"), this, [this, instanceId] { m_presenter->chooseBook(instanceId); });
    QAction* latest = menu->addAction(text("MostRecentBook"), this, [this, instanceId] {
        m_presenter->didChooseBook(instanceId, std::nullopt);
    });
    latest->setCheckable(true);
    // Following the latest book shows as checked and disabled, as there is nothing to change; with
    // a chosen book the item is unchecked and can be picked to clear the choice.
    latest->setChecked(view && !view->tile().hasChosenBook);
    latest->setEnabled(view && view->tile().hasChosenBook);
    menu->addAction(text("RemoveWidget"), this,
                    [this, instanceId] { m_presenter->removeWidget(instanceId); });
    menu->addSeparator();
    addWidgetMenu(menu);
    menu->addAction(text("QuitWidgets"), qApp, &QApplication::quit);
    return menu;
}

QMenu* WidgetBoardWindow::makeBoardMenu() {
    auto* menu = new QMenu(this);
    addWidgetMenu(menu);
    menu->addAction(text("QuitWidgets"), qApp, &QApplication::quit);
    return menu;
}

void WidgetBoardWindow::addWidgetMenu(QMenu* menu) {
    QMenu* add = menu->addMenu(text("AddWidget"));
    // Each supported size becomes an item of its own, so a widget with two sizes appears twice.
    // The kind is copied into the action because the list is gone when the action runs.
    for (const auto& available : m_presenter->availableWidgets())
        for (WidgetFamily family : available.families) {
            const QString label = platform::Localized::fill(
                text("WidgetInSize"), {available.displayName, WidgetFamilies::displayName(family)});
            QAction* action = add->addAction(
                label, this, [this, kind = available.kind, family] { m_presenter->addWidget(kind, family); });
            action->setToolTip(available.description);
        }
    menu->addSeparator();
}

void WidgetBoardWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeBoardMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void WidgetBoardWindow::mousePressEvent(QMouseEvent* event) {
    // A frameless board moves when dragged by the space between its tiles.
    if (m_frameless && event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

} // namespace shelvara

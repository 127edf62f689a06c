#include "platform/ui/SheetModality.h"
#include "platform/ui/DesktopServices.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace platform;

namespace {

// A place that takes drops of text, and counts what reaches it.
class DropArea : public QWidget {
public:
    DropArea() { setAcceptDrops(true); }
    int entered = 0;
    int dropped = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        ++entered;
        event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        ++dropped;
        event->acceptProposedAction();
    }
};

// A main window with a button (its mnemonic Alt+S), a labelled field (the label's mnemonic Alt+N), a drop
// area, a key of its own (Ctrl+K) and a menu bar: File (Quit kept usable under a sheet, Settings not), Edit
// (Copy, on the focused field), Window (Minimize, Maximize) and View (two choices in a group of their own,
// its title's mnemonic Alt+V).
struct CoverableWindow {
    QMainWindow window;
    QPushButton* button = new QPushButton(QStringLiteral("Pre&ss"));
    QLabel* label = new QLabel(QStringLiteral("&Name"));
    QLineEdit* field = new QLineEdit;
    DropArea* dropArea = new DropArea;
    QMenu* file = nullptr;
    QMenu* edit = nullptr;
    QMenu* windowMenu = nullptr;
    QMenu* view = nullptr;
    QAction* quit = nullptr;
    QAction* settingsItem = nullptr;
    QAction* copy = nullptr;
    QAction* minimize = nullptr;
    QAction* maximize = nullptr;
    QActionGroup* viewGroup = nullptr;
    QAction* cards = nullptr;
    QAction* rows = nullptr;
    int presses = 0;
    int quits = 0;
    int settings = 0;
    int copies = 0;
    int minimizes = 0;
    int ownKeys = 0;
    bool closed = false;

    CoverableWindow() {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(button);
        layout->addWidget(label);
        layout->addWidget(field);
        dropArea->setMinimumHeight(60);
        layout->addWidget(dropArea);
        label->setBuddy(field);
        window.setCentralWidget(content);
        QObject::connect(button, &QPushButton::clicked, [this] { ++presses; });
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &window);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++ownKeys; });

        file = window.menuBar()->addMenu(QStringLiteral("File"));
        quit = file->addAction(QStringLiteral("Quit"), [this] { ++quits; });
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        quit->setShortcutContext(Qt::ApplicationShortcut);
        SheetModality::keepUsable(quit);
        settingsItem = file->addAction(QStringLiteral("Settings"), [this] { ++settings; });
        settingsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        settingsItem->setShortcutContext(Qt::ApplicationShortcut);

        edit = window.menuBar()->addMenu(QStringLiteral("Edit"));
        copy = edit->addAction(QStringLiteral("Copy"), [this] { ++copies; });
        SheetModality::keepForFocus(copy);

        windowMenu = window.menuBar()->addMenu(QStringLiteral("Window"));
        minimize = windowMenu->addAction(QStringLiteral("Minimize"), [this] { ++minimizes; });
        minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
        maximize = windowMenu->addAction(QStringLiteral("Maximize"));
        // As for a window in full screen: its owner has it disabled.
        maximize->setEnabled(false);

        view = window.menuBar()->addMenu(QStringLiteral("&View"));
        viewGroup = new QActionGroup(&window);
        cards = view->addAction(QStringLiteral("Cards"));
        rows = view->addAction(QStringLiteral("Rows"));
        for (QAction* choice : {cards, rows}) {
            choice->setCheckable(true);
            viewGroup->addAction(choice);
        }
        cards->setChecked(true);

        window.resize(400, 300);
        window.show();
    }

    // A click and keys as the window system brings them.
    void clickButton() {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          button->mapTo(&window, button->rect().center()));
    }
    void clickMenuTitle() { openMenu(file); }
    void openMenu(QMenu* menu) {
        QMenuBar* bar = window.menuBar();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          bar->mapTo(&window, bar->actionGeometry(menu->menuAction()).center()));
    }
    // Opens the menu and clicks the item, whether it is enabled or not; closes the menu if it stays open.
    ::testing::AssertionResult clickItem(QMenu* menu, QAction* item) {
        openMenu(menu);
        if (QApplication::activePopupWidget() != menu)
            return ::testing::AssertionFailure() << "the menu did not open";
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(item).center());
        if (menu->isVisible())
            QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
        if (menu->isVisible())
            return ::testing::AssertionFailure() << "the menu stayed open";
        return ::testing::AssertionSuccess();
    }
    void press(QKeyCombination keys) {
        QTest::keyClick(window.windowHandle(), keys.key(), keys.keyboardModifiers());
    }
    // A drag of text that enters the drop area, moves over it and is dropped there, as the drag machinery
    // delivers it; returns whether the area accepted the drag.
    bool dragOnto() {
        QMimeData data;
        data.setText(QStringLiteral("dropped"));
        const QPoint at = dropArea->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(dropArea, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        move.setAccepted(false);
        QApplication::sendEvent(dropArea, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QApplication::sendEvent(dropArea, &drop);
        return enter.isAccepted();
    }
    // Which items of the menu bar are enabled, in menu order.
    std::vector<std::string> enabledItems() const {
        std::vector<std::string> enabled;
        for (QMenu* menu : {file, edit, windowMenu, view})
            for (QAction* action : menu->actions())
                if (action->isEnabled())
                    enabled.push_back(action->text().toStdString());
        return enabled;
    }
};

bool activate(QWidget& widget) {
    widget.activateWindow();
    return QTest::qWaitForWindowActive(&widget);
}

// The window made the active one at once, as the window manager may make a covered window, before the
// program has answered that (what it did with the activation until then done first: a covered window hands
// it on, and the window system carries that out).
bool giveKeyboard(QWidget& window) {
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    window.windowHandle()->requestActivate();
    QApplication::setActiveWindow(&window);
    return QApplication::activeWindow() == &window;
}

} // namespace

// While a sheet covers the window, the window system's clicks and keys reach neither the window's content nor
// its items' keys, but its menu bar opens, the items kept usable answer their keys from the sheet, and the
// window's close button is heard; once the sheet is gone, the window takes everything again.
TEST(SheetModality, ACoveredWindowTakesOnlyItsMenuBarItsUsableItemsAndItsCloseButton) {
    CoverableWindow main;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main.window));
    QWidget sheet(&main.window, Qt::Dialog);
    SheetModality::cover(&sheet);
    sheet.resize(200, 100);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(SheetModality::isCovered(&main.window));
    EXPECT_FALSE(SheetModality::isCovered(&sheet));

    main.clickButton();
    EXPECT_EQ(main.presses, 0);
    ASSERT_TRUE(activate(sheet));
    QTest::keyClick(sheet.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(sheet.windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(main.quits, 1);
    EXPECT_EQ(main.settings, 0);
    // The content's keys do nothing either, should the window get the focus back.
    ASSERT_TRUE(giveKeyboard(main.window));
    main.button->setFocus();
    QTest::keyClick(main.window.windowHandle(), Qt::Key_Space);
    QTest::keyClick(main.window.windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(main.presses, 0);
    EXPECT_EQ(main.settings, 0);

    main.clickMenuTitle();
    EXPECT_EQ(QApplication::activePopupWidget(), main.file);
    main.file->close();

    sheet.hide();
    EXPECT_FALSE(SheetModality::isCovered(&main.window));
    ASSERT_TRUE(activate(main.window));
    main.clickButton();
    QTest::keyClick(main.window.windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(main.presses, 1);
    EXPECT_EQ(main.settings, 1);

    // The close button's request reaches the window under a sheet too.
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QCloseEvent close;
    QApplication::sendEvent(main.window.windowHandle(), &close);
    EXPECT_FALSE(main.window.isVisible());
}

namespace {

using Items = std::vector<std::string>;

// Every way a sheet goes: the window's items come back at once, and none earlier while another sheet still
// covers the window.
struct Going {
    const char* label;
    std::function<void(std::unique_ptr<QWidget>& sheet, QWidget& elsewhere)> letGo;
};

} // namespace

// Under a sheet, of the covered window's menu bar only Quit and the items on the focused field (Edit's) are
// enabled: clicked in its open menu, an item does nothing (Minimize leaves the window as it is), and an item
// that its owner enables meanwhile, or adds, waits too. As soon as the sheet goes, whichever way, every item
// is as its owner last set it (Maximize enabled, Minimize disabled, the view's choices in their own group),
// and the Settings key works.
TEST(SheetModality, TheCoveredWindowsItemsWaitForTheSheetAndComeBackAsTheirOwnersLastSetThem) {
    const Going goings[] = {
        {"hidden", [](std::unique_ptr<QWidget>& sheet, QWidget&) { sheet->hide(); }},
        {"deleted while shown", [](std::unique_ptr<QWidget>& sheet, QWidget&) { sheet.reset(); }},
        {"moved over another window",
         [](std::unique_ptr<QWidget>& sheet, QWidget& elsewhere) {
             sheet->setParent(&elsewhere, Qt::Dialog);
             sheet->show();
         }},
    };
    const Items underSheet = {"Quit", "Copy"};
    for (const Going& going : goings) {
        SCOPED_TRACE(going.label);
        CoverableWindow main;
        QWidget elsewhere;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main.window));
        const Items before = {"Quit", "Settings", "Copy", "Minimize", "Cards", "Rows"};
        ASSERT_EQ(main.enabledItems(), before);
        auto sheet = std::make_unique<QWidget>(&main.window, Qt::Dialog);
        SheetModality::cover(sheet.get());
        sheet->resize(200, 100);
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        EXPECT_EQ(main.enabledItems(), underSheet);
        // A second sheet beside it, gone first: the window stays covered.
        QWidget second(&main.window, Qt::Dialog);
        SheetModality::cover(&second);
        second.show();
        second.hide();
        EXPECT_EQ(main.enabledItems(), underSheet);

        EXPECT_TRUE(main.clickItem(main.windowMenu, main.minimize));
        EXPECT_TRUE(main.clickItem(main.file, main.settingsItem));
        EXPECT_TRUE(main.clickItem(main.view, main.rows));
        EXPECT_EQ(main.minimizes, 0);
        EXPECT_EQ(main.settings, 0);
        EXPECT_TRUE(main.cards->isChecked());
        // Its owner changes the items meanwhile: they wait all the same, a new one too.
        main.maximize->setEnabled(true);
        main.minimize->setEnabled(false);
        QAction* added = main.file->addAction(QStringLiteral("Export"));
        main.openMenu(main.file);
        EXPECT_FALSE(added->isEnabled());
        main.file->close();
        EXPECT_EQ(main.enabledItems(), underSheet);

        going.letGo(sheet, elsewhere);
        EXPECT_EQ(main.enabledItems(),
                  (Items{"Quit", "Settings", "Export", "Copy", "Maximize", "Cards", "Rows"}));
        EXPECT_EQ(main.cards->actionGroup(), main.viewGroup);
        EXPECT_EQ(main.settingsItem->actionGroup(), nullptr);
        ASSERT_TRUE(activate(main.window));
        main.press(Qt::CTRL | Qt::Key_Comma);
        EXPECT_EQ(main.settings, 1);
    }
}

// Keys pressed in a covered window that has the keyboard (the window manager gave it back, say) do nothing
// to it: a button's mnemonic, a label's for its field, a key of its own, a menu item's key; a drag onto it is
// refused. The window hands the keyboard on to its sheet, where its menu bar's own mnemonic opens that menu,
// as a click on its title does, and the sheet keeps the keyboard when the menu is closed. Once the sheet has
// gone, each of them acts again.
TEST(SheetModality, ACoveredWindowsMnemonicsKeysAndDropsDoNothing) {
    CoverableWindow main;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main.window));
    QWidget sheet(&main.window, Qt::Dialog);
    SheetModality::cover(&sheet);
    sheet.resize(200, 100);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(giveKeyboard(main.window));
    main.button->setFocus();
    // The item's key, should its owner enable it meanwhile.
    main.minimize->setEnabled(true);

    main.press(Qt::ALT | Qt::Key_S);
    // A mnemonic presses its button at once, and clicks it a moment later.
    EXPECT_FALSE(main.button->isDown());
    main.press(Qt::ALT | Qt::Key_N);
    main.press(Qt::CTRL | Qt::Key_K);
    main.press(Qt::CTRL | Qt::Key_M);
    EXPECT_NE(QApplication::focusWidget(), main.field);
    EXPECT_EQ(main.ownKeys, 0);
    EXPECT_EQ(main.minimizes, 0);
    EXPECT_FALSE(main.dragOnto());
    EXPECT_EQ(main.dropArea->entered, 0);
    EXPECT_EQ(main.dropArea->dropped, 0);
    // The window hands the keyboard on to the sheet, where its menu bar's mnemonic opens that menu too; Esc
    // closes the menu, and the sheet keeps the keyboard.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet.isActiveWindow(); }));
    QTest::keyClick(sheet.windowHandle(), Qt::Key_V, Qt::AltModifier);
    ASSERT_EQ(QApplication::activePopupWidget(), main.view);
    QTest::keyClick(main.view->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(main.view->isVisible());
    EXPECT_TRUE(testsupport::waitUntil([&] { return sheet.isActiveWindow(); }));
    EXPECT_FALSE(main.window.isActiveWindow());

    sheet.hide();
    ASSERT_TRUE(activate(main.window));
    main.button->setFocus();
    main.press(Qt::ALT | Qt::Key_S);
    EXPECT_TRUE(main.button->isDown());
    main.press(Qt::CTRL | Qt::Key_K);
    main.press(Qt::CTRL | Qt::Key_M);
    EXPECT_TRUE(testsupport::waitUntil([&] { return main.presses == 1; }));
    EXPECT_EQ(main.ownKeys, 1);
    EXPECT_EQ(main.minimizes, 1);
    main.press(Qt::ALT | Qt::Key_N);
    EXPECT_EQ(QApplication::focusWidget(), main.field);
    EXPECT_TRUE(main.dragOnto());
    EXPECT_EQ(main.dropArea->dropped, 1);
}

// The commands on the focus act on the sheet's focused widget, never on a focused widget of the window the
// sheet covers.
TEST(SheetModality, TheFocusOfACoveredWindowIsTheSheets) {
    CoverableWindow main;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main.window));
    EXPECT_EQ(SheetModality::focusTarget(main.field), main.field);
    QWidget sheet(&main.window, Qt::Dialog);
    auto* sheetField = new QLineEdit(&sheet);
    SheetModality::cover(&sheet);
    sheet.show();
    ASSERT_TRUE(activate(sheet));
    sheetField->setFocus();
    EXPECT_EQ(SheetModality::focusTarget(main.field), sheetField);
    EXPECT_EQ(SheetModality::focusTarget(sheetField), sheetField);
    EXPECT_EQ(SheetModality::focusTarget(main.edit), sheetField);
    sheet.hide();
    EXPECT_EQ(SheetModality::focusTarget(main.field), main.field);
}

namespace {

// What happens to the covered window's items while its sheet shows; the case checks them once the sheet has
// gone (hidden by the case, when it says so).
struct Meanwhile {
    const char* label;
    std::function<void(CoverableWindow& main, QWidget& sheet)> happen;
};

} // namespace

// The modality gives back exactly what it took: a group of items that its owner disables under the sheet stays
// disabled after it (and follows its owner after that); an item that the menu bar of another covered window
// shows too waits until neither is covered; an item added straight to the covered window's menu bar waits
// like the others.
TEST(SheetModality, TheSheetGivesBackExactlyWhatItTook) {
    const Meanwhile cases[] = {
        {"its owner disables a group of its items",
         [](CoverableWindow& main, QWidget& sheet) {
             main.viewGroup->setEnabled(false);
             sheet.hide();
             EXPECT_FALSE(main.viewGroup->isEnabled());
             EXPECT_FALSE(main.cards->isEnabled());
             EXPECT_FALSE(main.rows->isEnabled());
             main.viewGroup->setEnabled(true);
             EXPECT_TRUE(main.cards->isEnabled());
             EXPECT_TRUE(main.rows->isEnabled());
         }},
        {"its owner enables a group it had disabled",
         [](CoverableWindow& main, QWidget& sheet) {
             main.viewGroup->setEnabled(false);
             sheet.hide();
             sheet.show();
             main.viewGroup->setEnabled(true);
             EXPECT_FALSE(main.cards->isEnabled());
             sheet.hide();
             EXPECT_TRUE(main.cards->isEnabled());
         }},
        {"another window that shows one of its items is covered too",
         [](CoverableWindow& main, QWidget& sheet) {
             CoverableWindow other;
             other.file->addAction(main.settingsItem);
             QWidget otherSheet(&other.window, Qt::Dialog);
             SheetModality::cover(&otherSheet);
             otherSheet.show();
             sheet.hide();
             EXPECT_FALSE(main.settingsItem->isEnabled());
             EXPECT_TRUE(main.minimize->isEnabled());
             EXPECT_TRUE(other.clickItem(other.file, main.settingsItem));
             EXPECT_EQ(main.settings, 0);
             otherSheet.hide();
             EXPECT_TRUE(main.settingsItem->isEnabled());
         }},
        {"an item is added straight to its menu bar",
         [](CoverableWindow& main, QWidget& sheet) {
             QAction* added = main.window.menuBar()->addAction(QStringLiteral("Sync"));
             EXPECT_FALSE(added->isEnabled());
             sheet.hide();
             EXPECT_TRUE(added->isEnabled());
         }},
    };
    for (const Meanwhile& meanwhile : cases) {
        SCOPED_TRACE(meanwhile.label);
        CoverableWindow main;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main.window));
        QWidget sheet(&main.window, Qt::Dialog);
        SheetModality::cover(&sheet);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        ASSERT_EQ(main.enabledItems(), (Items{"Quit", "Copy"}));
        meanwhile.happen(main, sheet);
    }
}

// A file dialog opened from a widget inside a sheet (a page of it) covers the sheet as the sheet covers its
// window: the window system's clicks and keys do nothing to the sheet, and the activation its window is given
// goes to the dialog, the topmost of them. The page going away (the sheet shows another) leaves the dialog
// until it is answered.
TEST(SheetModality, AFileDialogOverAPageOfASheetCoversTheSheetUntilItIsAnswered) {
    CoverableWindow main;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main.window));
    QWidget sheet(&main.window, Qt::Dialog);
    auto* layout = new QVBoxLayout(&sheet);
    auto* page = new QWidget;
    auto* row = new QPushButton(QStringLiteral("Tags"), page);
    auto* field = new QLineEdit(page);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(row);
    pageLayout->addWidget(field);
    layout->addWidget(page);
    int clicks = 0;
    QObject::connect(row, &QPushButton::clicked, [&] { ++clicks; });
    SheetModality::cover(&sheet);
    sheet.resize(300, 200);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(activate(sheet));
    field->setFocus();

    std::optional<std::optional<QString>> answer;
    DesktopServices::shared()->chooseFileToOpen(field, QStringLiteral("Choose a file"), {},
                                                DesktopServices::StartFolder::documents,
                                                [&](std::optional<QString> path) { answer = std::move(path); });
    QPointer<QFileDialog> dialog;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<QFileDialog*>(window); shown && shown->isVisible())
            dialog = shown;
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(SheetModality::isCovered(&sheet));
    EXPECT_EQ(SheetModality::topmostOver(&main.window), dialog.data());
    QTest::mouseClick(sheet.windowHandle(), Qt::LeftButton, {}, row->mapTo(&sheet, row->rect().center()));
    QTest::keyClick(sheet.windowHandle(), Qt::Key_A);
    EXPECT_TRUE(testsupport::waitUntil([&] { return dialog->isActiveWindow(); }));
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(field->text().isEmpty());
    // The covered window given the activation hands it to the dialog, over the sheet over it.
    ASSERT_TRUE(giveKeyboard(main.window));
    EXPECT_TRUE(testsupport::waitUntil([&] { return dialog->isActiveWindow(); }));

    // The sheet shows another page: the dialog stays, and still covers the sheet.
    delete page;
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(SheetModality::isCovered(&sheet));
    EXPECT_FALSE(answer);
    dialog->reject();
    EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value() && !dialog; }));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_FALSE(SheetModality::isCovered(&sheet));
    row = new QPushButton(QStringLiteral("Series"), &sheet);
    layout->addWidget(row);
    row->show();
    QObject::connect(row, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(sheet.windowHandle(), Qt::LeftButton, {}, row->mapTo(&sheet, row->rect().center()));
    EXPECT_EQ(clicks, 1);
}

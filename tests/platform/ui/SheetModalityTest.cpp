#include "platform/ui/SheetModality.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// A main window with a button and a File menu: Quit kept usable under a sheet, Settings not.
struct CoverableWindow {
    QMainWindow window;
    QPushButton* button = new QPushButton(QStringLiteral("Press"));
    QMenu* file = nullptr;
    int presses = 0;
    int quits = 0;
    int settings = 0;
    bool closed = false;

    CoverableWindow() {
        window.setCentralWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++presses; });
        file = window.menuBar()->addMenu(QStringLiteral("File"));
        QAction* quit = file->addAction(QStringLiteral("Quit"), [this] { ++quits; });
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        quit->setShortcutContext(Qt::ApplicationShortcut);
        SheetModality::keepUsable(quit);
        QAction* other = file->addAction(QStringLiteral("Settings"), [this] { ++settings; });
        other->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        other->setShortcutContext(Qt::ApplicationShortcut);
        window.resize(400, 300);
        window.show();
    }

    // A click and keys as the window system brings them.
    void clickButton() {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          button->mapTo(&window, button->rect().center()));
    }
    void clickMenuTitle() {
        QMenuBar* bar = window.menuBar();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          bar->mapTo(&window, bar->actionGeometry(file->menuAction()).center()));
    }
};

bool activate(QWidget& widget) {
    widget.activateWindow();
    return QTest::qWaitForWindowActive(&widget);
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
    ASSERT_TRUE(activate(main.window));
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

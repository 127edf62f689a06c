// The main window's state kept in the preferences: size, place, maximised state and sidebar width come
// back at the next start; the first size fits the screen at any scale; a stored state that cannot be read
// is ignored.

#include "ShellTestSupport.h"
#include "app/shell/flow/RootViewProtocol.h"
#include "app/shell/startup/SceneDelegate.h"
#include "app/shell/startup/WindowStateKeeper.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <gtest/gtest.h>

using namespace shelltest;
using Arrangement = SceneDelegate::Arrangement;

namespace {

class WindowStateTest : public ::testing::Test {
protected:
    void start(Arrangement arrangement = Arrangement::sidebar) {
        auto factory = library.factory;
        scene = std::make_unique<SceneDelegate>(
            standInProviders(log), AppLinks::standard(), [factory] { return factory; },
            library.defaults.get());
        scene->connectScene({arrangement, {}});
        testsupport::drainMainQueue();
    }
    QSplitter* splitter() {
        auto root = scene->rootViewController()->viewController();
        auto split = std::dynamic_pointer_cast<platform::SplitViewController>(root);
        return split ? split->splitter() : nullptr;
    }
    int sidebarWidth() { return splitter()->sizes().value(0); }
    void TearDown() override {
        scene.reset();
        testsupport::drainMainQueue();
    }

    TestLibrary library;
    std::shared_ptr<ProviderLog> log = std::make_shared<ProviderLog>();
    std::unique_ptr<SceneDelegate> scene;
};

} // namespace

TEST(WindowStateDefault, TheFirstSizeFitsTheScreenAtAnyScale) {
    struct Case {
        QSize available; // device-independent pixels: the physical size divided by the scale
        QSize expected;
    };
    const Case cases[] = {
        {{1920, 1040}, {1200, 800}}, // a full HD screen at scale 1
        {{960, 568}, {864, 511}},    // 1440 x 900 at scale 1.5, under a top bar
        {{1366, 736}, {1200, 662}},  // a laptop at scale 1
        {{1280, 800}, {1152, 720}},  // 2560 x 1600 at scale 2
        {{683, 384}, {614, 345}},    // 1366 x 768 at scale 2
    };
    for (const Case& c : cases) {
        const QSize size = WindowStateKeeper::defaultSize(c.available);
        EXPECT_EQ(size, c.expected) << c.available.width() << "x" << c.available.height();
        EXPECT_LT(size.width(), c.available.width());
        EXPECT_LT(size.height(), c.available.height());
    }
}

TEST_F(WindowStateTest, SizePlaceMaximisedStateAndSidebarWidthComeBackAtTheNextStart) {
    start();
    // The first start: the default size, in the middle of the screen.
    platform::Window* window = scene->window();
    const QRect available = window->screen()->availableGeometry();
    EXPECT_EQ(window->size(),
              WindowStateKeeper::defaultSize(available.size()).expandedTo(window->minimumSizeHint()));
    EXPECT_TRUE(available.contains(window->geometry()));

    window->setGeometry(QRect(40, 30, 700, 520));
    splitter()->setSizes({300, 400});
    testsupport::drainMainQueue();
    ASSERT_EQ(sidebarWidth(), 300);
    window->close(); // stored as it closes
    EXPECT_TRUE(library.defaults->contains(WindowStateKeeper::geometryKey));
    EXPECT_EQ(library.defaults->integer(WindowStateKeeper::sidebarWidthKey), 300);

    start();
    window = scene->window();
    EXPECT_EQ(window->geometry(), QRect(40, 30, 700, 520));
    EXPECT_EQ(sidebarWidth(), 300);
    EXPECT_FALSE(window->isMaximized());

    // Maximised when the program ends: maximised again, with the size it had before.
    window->showMaximized();
    testsupport::drainMainQueue();
    scene.reset();
    start();
    window = scene->window();
    EXPECT_TRUE(window->isMaximized());
    window->showNormal();
    testsupport::drainMainQueue();
    EXPECT_EQ(window->geometry().size(), QSize(700, 520));
}

TEST_F(WindowStateTest, AStoredStateThatCannotBeReadGivesTheFirstSize) {
    const std::pair<QVariant, QVariant> stored[] = {
        {QByteArray("not a geometry"), qint64(-5)},
        {QStringLiteral("text"), QStringLiteral("wide")},
        {QByteArray(), qint64(1'000'000)},
    };
    for (const auto& [geometry, width] : stored) {
        library.defaults->set(WindowStateKeeper::geometryKey, geometry);
        library.defaults->set(WindowStateKeeper::sidebarWidthKey, width);
        start();
        platform::Window* window = scene->window();
        const QRect available = window->screen()->availableGeometry();
        EXPECT_TRUE(available.contains(window->geometry())) << geometry.toString().toStdString();
        EXPECT_GT(sidebarWidth(), 100);
        EXPECT_LT(sidebarWidth(), window->width() / 2);
        scene.reset();
    }
    // The tab-bar arrangement has no sidebar; its size comes back all the same.
    library.defaults->remove(WindowStateKeeper::geometryKey);
    start(Arrangement::tabBar);
    scene->window()->setGeometry(QRect(20, 20, 640, 480));
    scene->window()->close();
    start(Arrangement::tabBar);
    EXPECT_EQ(scene->window()->geometry(), QRect(20, 20, 640, 480));
}

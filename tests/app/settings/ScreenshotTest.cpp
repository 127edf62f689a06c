// Renders the settings screens offscreen into build/test-output/settings-*.png for a person to look at, and
// checks that each picture shows something.

#include "SettingsTestSupport.h"

#include "app/settings/OnboardingCoordinator.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "kit/model/Preferences.h"

#include <QDir>

using namespace settingstest;

namespace {

// Saves the widget's picture and returns how many distinct colours it has (a blank picture has one).
int save(QWidget* widget, const QString& name) {
    // Lets queued work such as layout and presentation run first, otherwise the picture could show
    // a state before it.
    testsupport::drainMainQueue();
    const QImage image = widget->grab().toImage();
    image.save(
        QDir(testsupport::outputDir()).filePath(QStringLiteral("settings-") + name + QStringLiteral(".png")));
    QSet<QRgb> colours;
    // Looks at each third pixel in both directions, about a ninth of the picture: 300 by 234
    // samples for 900 by 700 pixels. That is enough to tell a drawn screen from a blank one.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

} // namespace

TEST(SettingsScreenshots, ListAboutIconsImportAndColumnPicker) {
    Flow flow;
    EXPECT_GT(save(&flow.window, QStringLiteral("list")), 20);
    flow.tapRow(IconCellAction::about);
    EXPECT_GT(save(&flow.window, QStringLiteral("about")), 20);
    flow.tapRow(IconCellAction::selectIcon);
    EXPECT_GT(save(&flow.window, QStringLiteral("icons")), 20);

    flow.desktop.desktop->openAnswer =
        writeFile(QStringLiteral("goodreads_library_export.csv"), goodreadsCsv());
    flow.tapRow(IconCellAction::fileImport);
    auto import = flow.importScreen();
    ASSERT_TRUE(import);
    // Saved for viewing without a check of its colours.
    save(&flow.window, QStringLiteral("import-empty"));
    ASSERT_TRUE(flow.pickImportFile());
    EXPECT_GT(save(&flow.window, QStringLiteral("import")), 20);
    import->didTapRow({1, 5}); // the authors
    auto navigation = flow.coordinator->childCoordinators().at(0)->navigationController();
    // Makes sure that the tap opened the picker; otherwise the next picture would show the import
    // screen and still pass. Row 5 of section 1 is the sixth field, after the file row's own
    // section.
    ASSERT_TRUE(std::dynamic_pointer_cast<SelectableListViewController>(navigation->topViewController()));
    EXPECT_GT(save(&flow.window, QStringLiteral("column-picker")), 20);
}

TEST(SettingsScreenshots, Onboarding) {
    platform::Window window;
    window.resize(900, 700);
    auto root = platform::ViewController::make<MainNavigationController>();
    window.setRootViewController(root);
    window.show();
    auto navigation = platform::ViewController::make<MainNavigationController>();
    auto onboarding = std::make_shared<OnboardingCoordinator>(navigation);
    onboarding->start();
    root->present(navigation, false);
    testsupport::drainMainQueue();
    // The sheet has a window of its own once it is presented, and that window is the one to save.
    ASSERT_TRUE(navigation->sheetWindow());
    EXPECT_GT(save(navigation->sheetWindow(), QStringLiteral("onboarding")), 20);
    navigation->dismissFromPresenter(false);
    window.close();
    testsupport::drainMainQueue();
}

// The screens of the program as it registers them: main.cpp installs the flows of every area, and each
// area's screens register themselves by class name in their group; a screen that cannot be made would be
// found only when a user opens it.

#include "FlowsFixture.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/flow/Storyboarded.h"
#include "platform/ui/ScreenRegistry.h"

#include <gtest/gtest.h>

using namespace shelvara;

namespace {

constexpr AppStoryboard everyGroup[] = {
    AppStoryboard::main,      AppStoryboard::search, AppStoryboard::edit,    AppStoryboard::settings,
    AppStoryboard::statistic, AppStoryboard::lend,   AppStoryboard::details, AppStoryboard::quotes};

TEST(AppScreens, EveryRegisteredScreenOfEveryGroupIsMadeAsTheClassItIsRegisteredAs) {
    // What main.cpp does before the window opens.
    ScreenProviders providers;
    flowstest::installEveryArea(providers);

    for (const AppStoryboard storyboard : everyGroup) {
        const QString group = storyboardName(storyboard);
        for (const QString& identifier : platform::ScreenRegistry::shared().identifiers(group)) {
            SCOPED_TRACE(QString(group + u'/' + identifier).toStdString());
            const std::shared_ptr<platform::ViewController> screen =
                platform::ScreenRegistry::shared().instantiate(group, identifier);
            ASSERT_TRUE(screen);
            EXPECT_EQ(screenIdentifier(typeid(*screen)), identifier);
        }
    }
    // Every group the coordinators ask in holds screens (the rules script checks that each screen asked
    // for is registered in the group it is asked in).
    for (const AppStoryboard storyboard : everyGroup)
        EXPECT_FALSE(platform::ScreenRegistry::shared().identifiers(storyboardName(storyboard)).isEmpty())
            << storyboardName(storyboard).toStdString();
}

} // namespace

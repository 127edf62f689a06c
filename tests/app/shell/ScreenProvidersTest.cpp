// The screen providers through which the areas open each other's flows: install() keeps what the program
// gives it and completes the rest, so that a flow of an area the program did not install opens nothing
// instead of failing, and a tab of one shows its placeholder.

#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/flow/PlaceholderCoordinator.h"
#include "app/shell/startup/AppLinks.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

using namespace shelvara;

TEST(ScreenProviders, InstallKeepsTheGivenFlowsAndAnAreaNotInstalledOpensNothing) {
    const ScreenProviders before = ScreenProviders::installed();
    ScreenProviders providers;
    std::optional<Book> opened;
    providers.details = [&](ScreenProviders::Factory, const Book& book,
                            bool showDismiss) -> ScreenProviders::Flow {
        opened = book;
        return std::make_shared<PlaceholderCoordinator>(
            platform::ViewController::make<platform::NavigationController>(), QStringLiteral("Details"),
            QString(), QString(), showDismiss);
    };
    ScreenProviders::install(providers);
    const ScreenProviders& installed = ScreenProviders::installed();

    const Book book(QStringLiteral("the-book"), nullptr);
    EXPECT_TRUE(installed.details(nullptr, book, true));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->id, book.id);

    // The inner flows of the areas not installed answer no flow, which their openers leave unopened.
    EXPECT_FALSE(installed.bookForm(nullptr, std::nullopt, false, {}));
    EXPECT_FALSE(installed.tagPicker(nullptr, {}, {}));
    EXPECT_FALSE(installed.sort({}, {}));
    EXPECT_FALSE(installed.quoteEditor(nullptr, std::nullopt, std::nullopt, {}));
    EXPECT_FALSE(installed.coverEditor(std::nullopt, {}));
    EXPECT_FALSE(installed.onboarding());
    EXPECT_FALSE(installed.lending(platform::ViewController::make<platform::NavigationController>(), nullptr,
                                   AppLinks::standard()));
    EXPECT_FALSE(installed.manager(ScreenProviders::ManagerKind::tags, true, nullptr, [] {}));
    // A top-level screen of an area not installed is its placeholder.
    EXPECT_TRUE(std::dynamic_pointer_cast<PlaceholderCoordinator>(installed.library(
        platform::ViewController::make<platform::NavigationController>(), nullptr, AppLinks::standard())));

    ScreenProviders::install(before);
}

/*
 * Builds a menu from groups, single actions and a nested menu, turns it into a QMenu, and checks
 * its layout and that triggering an entry runs its handler. The handlers share one number, which
 * tells which of them ran last.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

using namespace platform;

TEST(Menu, InlineGroupsAreSeparatedAndNestedMenusBecomeSubmenus) {
    int chosen = 0;
    Menu menu(QStringLiteral("Manage"));
    menu.append(Menu::group({MenuAction::make("Add to library", {}, [&] { chosen = 1; }),
                             MenuAction::make("Add to wishlist", {}, {})}));
    MenuAction remove = MenuAction::make("Remove", {}, [&] { chosen = 2; });
    remove.destructive = true;
    MenuAction checked = MenuAction::make("Read", {}, {});
    checked.checked = true;
    menu.append(Menu::group({remove, checked}));
    auto tags = std::make_shared<Menu>(QStringLiteral("Tags & more"));
    tags->append(MenuAction::make("Fantasy", {}, [&] { chosen = 3; }));
    menu.append(tags);
    menu.append(Menu::group({})); // an empty group adds nothing

    std::unique_ptr<QMenu> built(menu.makeQMenu(nullptr));
    const auto actions = built->actions();
    QStringList shape;
    for (auto* action : actions)
        shape << (action->isSeparator() ? QStringLiteral("|") : action->text());
    // Separators take up indexes too: Remove is 3, Read is 4 and the submenu is 6. The ampersand
    // is doubled because Qt reads a single one as a mnemonic mark.
    EXPECT_EQ(shape,
              QStringList({"Add to library", "Add to wishlist", "|", "Remove", "Read", "|", "Tags && more"}));
    EXPECT_TRUE(actions[4]->isChecked());
    ASSERT_NE(actions[6]->menu(), nullptr);
    actions[6]->menu()->actions()[0]->trigger();
    EXPECT_EQ(chosen, 3);
    actions[3]->trigger();
    EXPECT_EQ(chosen, 2);
    // Two actions in each filled group and one in the nested menu make five.
    EXPECT_EQ(menu.allActions().size(), 5u);
    ASSERT_NE(menu.findAction("Fantasy"), nullptr);
}

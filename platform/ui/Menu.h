#pragma once
// A menu as screens describe it: a title, an icon and an ordered list of actions and nested menus. A nested
// menu shown inline is a group of its parent, set apart by separators; otherwise it opens as a submenu.
// Built into a QMenu when it is shown; texts are plain, never interpreted as markup.

#include "platform/ui/MenuAction.h"

#include <QIcon>
#include <QString>
#include <memory>
#include <variant>
#include <vector>

class QMenu;
class QWidget;

namespace platform {

class Menu {
public:
    using Element = std::variant<MenuAction, std::shared_ptr<Menu>>;

    Menu() = default;
    explicit Menu(QString title, std::vector<Element> children = {}, bool displayInline = false);
    static std::shared_ptr<Menu> group(std::vector<Element> children) {
        return std::make_shared<Menu>(QString(), std::move(children), true);
    }

    QString title;
    QIcon image;
    bool displayInline = false;
    std::vector<Element> children;

    void append(MenuAction action) { children.emplace_back(std::move(action)); }
    void append(std::shared_ptr<Menu> menu) { children.emplace_back(std::move(menu)); }

    // Every action of the menu, nested ones included, in display order.
    std::vector<const MenuAction*> allActions() const;
    // The action with this title at any depth, or null.
    const MenuAction* findAction(const QString& title) const;

    // A new QMenu (owned by the given parent) showing this menu.
    QMenu* makeQMenu(QWidget* parent) const;
    // Fills an existing QMenu.
    void populate(QMenu* menu) const;
};

} // namespace platform

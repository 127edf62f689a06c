/*
 * Turns a tree of menu descriptions into Qt menus and searches the same tree for actions. Both
 * building and searching walk the children recursively in order: an inline group adds its entries
 * to the menu being filled, any other nested menu gets a QMenu of its own. The destructive mark
 * travels as a property on the QAction, which the styled menu reads back when it prepares an entry
 * for drawing.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QMenu>
#include <QStyleOptionMenuItem>

namespace platform {

namespace {

const char* const destructiveProperty = "shelvaraDestructive";

// A QMenu that draws destructive entries in red.
class StyledMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        // A disabled destructive entry keeps the normal palette, so it still looks disabled.
        if (action && action->property(destructiveProperty).toBool() && action->isEnabled()) {
            const QColor red(215, 0, 21);
            for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
                option->palette.setColor(role, red);
        }
    }
};

void addElements(QMenu* target, const Menu& menu);

void addAction(QMenu* target, const MenuAction& item) {
    // A lone "&" would otherwise become a mnemonic; titles are plain text.
    QString text = item.title;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto* action = target->addAction(item.image, text);
    action->setEnabled(!item.disabled);
    if (item.checked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    if (item.destructive)
        action->setProperty(destructiveProperty, true);
    if (!item.identifier.isEmpty())
        action->setObjectName(item.identifier);
    // The handler is copied into the connection, so the built menu does not need the description
    // to stay alive. With the action as context, the connection ends when the action is deleted.
    auto handler = item.handler;
    QObject::connect(action, &QAction::triggered, action, [handler] {
        if (handler)
            handler();
    });
}

void addElements(QMenu* target, const Menu& menu) {
    // Set after an inline group, so that the next action or submenu starts with a separator.
    // Action A, group {B, C}, action D gives A, separator, B, C, separator, D.
    bool lastWasGroup = false;
    for (const auto& element : menu.children) {
        if (const auto* action = std::get_if<MenuAction>(&element)) {
            if (lastWasGroup)
                target->addSeparator();
            addAction(target, *action);
            lastWasGroup = false;
            continue;
        }
        const auto& sub = std::get<std::shared_ptr<Menu>>(element);
        if (!sub)
            continue;
        if (sub->displayInline) {
            // The check avoids a leading separator and a second one in a row when a group begins
            // with another group.
            if (!target->isEmpty() && !target->actions().constLast()->isSeparator())
                target->addSeparator();
            addElements(target, *sub);
            lastWasGroup = true;
        } else {
            if (lastWasGroup)
                target->addSeparator();
            // addMenu does not take ownership, so the parent given here is what deletes the
            // submenu together with its menu.
            auto* child = new StyledMenu(target);
            QString title = sub->title;
            title.replace(QLatin1Char('&'), QStringLiteral("&&"));
            child->setTitle(title);
            child->setIcon(sub->image);
            addElements(child, *sub);
            target->addMenu(child);
            lastWasGroup = false;
        }
    }
    // No separator may end the menu.
    while (!target->isEmpty() && target->actions().constLast()->isSeparator())
        target->removeAction(target->actions().constLast());
}

// The pointers refer to elements inside the children vectors, so they hold only until one of those
// vectors changes or its menu is destroyed.
void collect(const Menu& menu, std::vector<const MenuAction*>& out) {
    for (const auto& element : menu.children) {
        if (const auto* action = std::get_if<MenuAction>(&element))
            out.push_back(action);
        else if (const auto& sub = std::get<std::shared_ptr<Menu>>(element))
            collect(*sub, out);
    }
}

} // namespace

Menu::Menu(QString title, std::vector<Element> children, bool displayInline)
    : title(std::move(title)), displayInline(displayInline), children(std::move(children)) {}

std::vector<const MenuAction*> Menu::allActions() const {
    std::vector<const MenuAction*> out;
    collect(*this, out);
    return out;
}

const MenuAction* Menu::findAction(const QString& title) const {
    // The first match in display order wins when titles repeat. The comparison uses the title as
    // described, with a single "&".
    for (const auto* action : allActions())
        if (action->title == title)
            return action;
    return nullptr;
}

QMenu* Menu::makeQMenu(QWidget* parent) const {
    auto* menu = new StyledMenu(parent);
    QString text = title;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    menu->setTitle(text);
    populate(menu);
    return menu;
}

void Menu::populate(QMenu* menu) const {
    addElements(menu, *this);
}

} // namespace platform

#pragma once
// One entry of a menu: a title, an optional icon, whether it is destructive (drawn in red), disabled or
// checked, and the work it runs when chosen.

#include <QIcon>
#include <QString>
#include <functional>

namespace platform {

struct MenuAction {
    QString title;
    QIcon image;
    bool destructive = false;
    bool disabled = false;
    bool checked = false;
    QString identifier;
    std::function<void()> handler;

    static MenuAction make(QString title, QIcon image, std::function<void()> handler) {
        MenuAction action;
        action.title = std::move(title);
        action.image = std::move(image);
        action.handler = std::move(handler);
        return action;
    }
};

} // namespace platform

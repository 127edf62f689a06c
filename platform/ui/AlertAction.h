#pragma once
// One button of an alert or action sheet: its title, its style (default, cancel, destructive) and the work
// it runs when chosen; and the two forms an alert takes. Plain values, so that view protocols can name them
// without the alert widget.

#include <QString>
#include <functional>

namespace platform {

// An action sheet (a list of choices) or an alert (a message with buttons).
enum class AlertStyle { actionSheet, alert };

struct AlertAction {
    enum class Style { defaultStyle, cancel, destructive };

    QString title;
    Style style = Style::defaultStyle;
    std::function<void()> handler;
    bool enabled = true;

    static AlertAction make(QString title, Style style, std::function<void()> handler = {}) {
        AlertAction action;
        action.title = std::move(title);
        action.style = style;
        action.handler = std::move(handler);
        return action;
    }
};

} // namespace platform

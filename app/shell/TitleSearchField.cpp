/*
 * Puts a search bar in a navigation item's title while there is enough width and clears the title
 * view otherwise. update() can be called again on each change of width: field() finds a search bar
 * already in place, and that one is returned instead of being rebuilt.
 */
#include "app/shell/TitleSearchField.h"

#include "platform/core/Localized.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SearchBar.h"

namespace shelvara {

platform::SearchBar* TitleSearchField::field(const platform::NavigationItem& item) {
    return qobject_cast<platform::SearchBar*>(item.titleView());
}

platform::SearchBar* TitleSearchField::update(platform::NavigationItem& item, double barWidth, QObject* context,
                                              const Handlers& handlers, const QColor& fieldColor) {
    const bool wide = barWidth > minimumBarWidth;
    if (!wide) {
        if (item.titleView())
            item.setTitleView(nullptr);
        return nullptr;
    }
    // The handlers and the colour of this call are not applied to a bar that exists.
    if (auto* shown = field(item))
        return shown;
    auto* bar = new platform::SearchBar;
    bar->setPlaceholder(platform::Localized::string(QStringLiteral("Search")));
    bar->setFieldBackgroundColor(fieldColor);
    QObject::connect(bar, &platform::SearchBar::textDidChange, context, [handlers](const QString& text) {
        if (handlers.search)
            handlers.search(text);
        // Clearing the text calls search with an empty string and then cancel.
        if (text.isEmpty() && handlers.cancel)
            handlers.cancel();
    });
    QObject::connect(bar, &platform::SearchBar::cancelButtonClicked, context, [handlers] {
        if (handlers.cancel)
            handlers.cancel();
    });
    item.setTitleView(bar);
    return bar;
}

} // namespace shelvara

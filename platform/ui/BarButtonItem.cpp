/*
 * Builds the kinds of bar items and reports later changes to them. Each factory fills a default
 * item with the fields of its kind and emits nothing, as nobody can be connected yet. The setters
 * here emit changed() after storing the value, so a listener that reads the item back sees the new
 * state.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/core/Localized.h"

namespace platform {

// The item deletes its custom view even while a bar shows it. The QPointer reads null when the
// widget has already gone with its parent, which prevents a second deletion.
BarButtonItem::~BarButtonItem() {
    if (m_customView)
        m_customView->deleteLater();
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const QString& title, Style style,
                                                        std::function<void()> action) {
    auto item = std::make_shared<BarButtonItem>();
    item->m_title = title;
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(const QIcon& image, Style style,
                                                        std::function<void()> action) {
    auto item = std::make_shared<BarButtonItem>();
    item->m_image = image;
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withMenu(const QIcon& image, const QString& title,
                                                       std::shared_ptr<Menu> menu) {
    auto item = std::make_shared<BarButtonItem>();
    item->m_image = image;
    item->m_title = title;
    item->m_menu = std::move(menu);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(SystemItem systemItem,
                                                             std::function<void()> action) {
    auto item = std::make_shared<BarButtonItem>();
    item->m_systemItem = systemItem;
    // Done and save are drawn as the confirming style; cancel, close, edit and the rest stay
    // plain.
    item->m_style =
        (systemItem == SystemItem::done || systemItem == SystemItem::save) ? Style::done : Style::plain;
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(int width) {
    auto item = std::make_shared<BarButtonItem>();
    item->m_systemItem = SystemItem::fixedSpace;
    item->m_width = width;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    auto item = std::make_shared<BarButtonItem>();
    item->m_systemItem = SystemItem::flexibleSpace;
    return item;
}

// No title, icon or action is set, so displayTitle() is empty and trigger() does nothing: clicks
// belong to the widget itself.
std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(QWidget* view) {
    auto item = std::make_shared<BarButtonItem>();
    item->m_customView = view;
    return item;
}

void BarButtonItem::setTitle(const QString& title) {
    m_title = title;
    emit changed();
}

void BarButtonItem::setImage(const QIcon& image) {
    m_image = image;
    emit changed();
}

void BarButtonItem::setStyle(Style style) {
    m_style = style;
    emit changed();
}

void BarButtonItem::setWidth(int width) {
    m_width = width;
    emit changed();
}

// The one setter here that skips an unchanged value, so code may call it on every state update
// without making the bar redraw.
void BarButtonItem::setEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit changed();
}

void BarButtonItem::setMenu(std::shared_ptr<Menu> menu) {
    m_menu = std::move(menu);
    emit changed();
}

void BarButtonItem::setToolTip(const QString& text) {
    m_toolTip = text;
    emit changed();
}

// Checks the enabled state here too, so a call from code respects it as a click does.
void BarButtonItem::trigger() {
    if (!m_enabled || !m_action)
        return;
    auto action = m_action; // the action may replace or release this item
    action();
}

// A title set by the screen wins over the system item's name: a done item titled "Send" shows
// "Send". The add item shows a plain "+", which is not localised, while spaces and items with just
// an icon give an empty text.
QString BarButtonItem::displayTitle() const {
    if (!m_title.isEmpty())
        return m_title;
    switch (m_systemItem) {
    case SystemItem::done:
        return Localized::string(QStringLiteral("Done"));
    case SystemItem::close:
        return Localized::string(QStringLiteral("Close"));
    case SystemItem::cancel:
        return Localized::string(QStringLiteral("Cancel"));
    case SystemItem::edit:
        return Localized::string(QStringLiteral("Edit"));
    case SystemItem::save:
        return Localized::string(QStringLiteral("Save"));
    case SystemItem::add:
        return QStringLiteral("+");
    default:
        return {};
    }
}

} // namespace platform

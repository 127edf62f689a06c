/*
 * Holds what a screen puts in the bar and reports through the single signal changed, which also
 * passes on the changes of its buttons. A listener therefore needs no connection to the buttons
 * themselves.
 */
#include "platform/ui/NavigationItem.h"

namespace platform {

NavigationItem::NavigationItem(QObject* parent) : QObject(parent) {}

NavigationItem::~NavigationItem() {
    // Null when something else, such as a parent widget, has already deleted the view.
    if (m_titleView)
        m_titleView->deleteLater();
}

void NavigationItem::setTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    emit changed();
}

void NavigationItem::setTitleView(QWidget* view) {
    if (m_titleView == view)
        return;
    if (m_titleView) {
        // Deletion waits for the event loop, so the old view is hidden and detached at once.
        m_titleView->hide();
        m_titleView->setParent(nullptr);
        m_titleView->deleteLater();
    }
    m_titleView = view;
    emit changed();
}

QWidget* NavigationItem::takeTitleView() {
    QWidget* view = m_titleView.data();
    if (!view)
        return nullptr;
    // Cleared before the signal, so that listeners already find no title view.
    m_titleView = nullptr;
    emit changed();
    view->hide();
    view->setParent(nullptr);
    return view;
}

void NavigationItem::watch(const Items& items) {
    for (const auto& item : items)
        if (item)
            connect(item.get(), &BarButtonItem::changed, this, &NavigationItem::changed,
                    Qt::UniqueConnection);
}

void NavigationItem::unwatch(const Items& items) {
    for (const auto& item : items)
        if (item)
            disconnect(item.get(), &BarButtonItem::changed, this, &NavigationItem::changed);
}

void NavigationItem::setLeftBarButtonItems(Items items) {
    unwatch(m_left);
    m_left = std::move(items);
    watch(m_left);
    // A button may stand on both sides; unwatching the left list cut its only connection, so the
    // right list is watched again. The unique connection keeps this from doubling signals.
    watch(m_right);
    emit changed();
}

void NavigationItem::setRightBarButtonItems(Items items) {
    unwatch(m_right);
    m_right = std::move(items);
    watch(m_right);
    watch(m_left);
    emit changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool value) {
    m_supplementBack = value;
    emit changed();
}

void NavigationItem::setHidesBackButton(bool value) {
    m_hidesBack = value;
    emit changed();
}

void NavigationItem::setBackButtonTitle(const QString& title) {
    m_backTitle = title;
    emit changed();
}

} // namespace platform

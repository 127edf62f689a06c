#pragma once
// What a screen shows in the navigation bar while it is on top: a title, a widget in place of the title
// (a search bar), and the items on the left and the right. Right items are listed outermost first: the
// first one sits nearest the window's edge.

#include "platform/ui/BarButtonItem.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

namespace platform {

class NavigationItem : public QObject {
    Q_OBJECT
public:
    using Items = std::vector<std::shared_ptr<BarButtonItem>>;

    explicit NavigationItem(QObject* parent = nullptr);
    ~NavigationItem() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title);

    // The item takes ownership of the widget; a widget replaced or cleared is deleted.
    QWidget* titleView() const { return m_titleView.data(); }
    void setTitleView(QWidget* view);
    // Removes the title view without deleting it and hands it (hidden, without parent) to the caller.
    QWidget* takeTitleView();

    const Items& leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(Items items);
    const Items& rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(Items items);

    // With left items, the back button shows as well only when this is set.
    bool leftItemsSupplementBackButton() const { return m_supplementBack; }
    void setLeftItemsSupplementBackButton(bool value);
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool value);
    // Title of the back button that leads back to this screen; empty uses the screen's title.
    QString backButtonTitle() const { return m_backTitle; }
    void setBackButtonTitle(const QString& title);

signals:
    void changed();

private:
    void watch(const Items& items);
    void unwatch(const Items& items);

    QString m_title;
    QPointer<QWidget> m_titleView;
    Items m_left;
    Items m_right;
    bool m_supplementBack = false;
    bool m_hidesBack = false;
    QString m_backTitle;
};

} // namespace platform

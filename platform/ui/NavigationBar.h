#pragma once
// The bar above a navigation controller's screens: a back button, the top screen's left items, its title
// or title view, and its right items (the first right item outermost). Rebuilt whenever the item changes;
// a title view with the keyboard focus keeps it.

#include "platform/ui/NavigationItem.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace platform {

class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);
    ~NavigationBar() override;

    // Shows the item; backTitle empty hides the back button.
    void setItem(NavigationItem* item, const QString& fallbackTitle, const QString& backTitle);
    NavigationItem* item() const { return m_item.data(); }
    void setBackAction(std::function<void()> action) { m_backAction = std::move(action); }

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return m_background; }
    void setShadowVisible(bool visible);
    bool isShadowVisible() const { return m_shadow; }
    void sizeToFit();

    // The buttons drawn for the current item, for tests and accessibility: back button first.
    QToolButton* backButton() const { return m_backButton; }
    QToolButton* buttonFor(const BarButtonItem* item) const;
    QLabel* titleLabel() const { return m_titleLabel; }
    void rebuild();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeWidget(const std::shared_ptr<BarButtonItem>& item);
    void releaseHostedWidgets();

    QPointer<NavigationItem> m_item;
    QString m_fallbackTitle;
    QString m_backTitle;
    std::function<void()> m_backAction;
    QColor m_background;
    bool m_shadow = true;

    QHBoxLayout* m_layout = nullptr;
    QToolButton* m_backButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    std::vector<QPointer<QWidget>> m_hosted; // title view and custom views, owned by their items
    std::vector<std::pair<const BarButtonItem*, QToolButton*>> m_buttons;
    std::vector<QWidget*> m_owned;
    bool m_rebuildPending = false;
};

} // namespace platform

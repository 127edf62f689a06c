#pragma once
// An item of a navigation bar: a title or an icon with an action, a system item (done, close, spaces), a
// menu opened by the item, or a widget of the screen's own. The bar draws it; screens keep the item and
// change it, and the bar follows every change.

#include "platform/ui/Menu.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace platform {

class BarButtonItem : public QObject {
    Q_OBJECT
public:
    enum class Style { plain, done };
    enum class SystemItem { none, done, close, cancel, edit, save, add, flexibleSpace, fixedSpace };

    BarButtonItem() = default;
    ~BarButtonItem() override;

    static std::shared_ptr<BarButtonItem> withTitle(const QString& title, Style style,
                                                    std::function<void()> action);
    static std::shared_ptr<BarButtonItem> withImage(const QIcon& image, Style style,
                                                    std::function<void()> action);
    static std::shared_ptr<BarButtonItem> withMenu(const QIcon& image, const QString& title,
                                                   std::shared_ptr<Menu> menu);
    static std::shared_ptr<BarButtonItem> withSystemItem(SystemItem item, std::function<void()> action);
    static std::shared_ptr<BarButtonItem> fixedSpace(int width);
    static std::shared_ptr<BarButtonItem> flexibleSpace();
    // The item takes ownership of the widget.
    static std::shared_ptr<BarButtonItem> withCustomView(QWidget* view);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QIcon image() const { return m_image; }
    void setImage(const QIcon& image);
    Style style() const { return m_style; }
    void setStyle(Style style);
    SystemItem systemItem() const { return m_systemItem; }
    int width() const { return m_width; }
    void setWidth(int width);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    std::shared_ptr<Menu> menu() const { return m_menu; }
    void setMenu(std::shared_ptr<Menu> menu);
    const std::function<void()>& action() const { return m_action; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    QWidget* customView() const { return m_customView.data(); }
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& text);

    // What a click does: runs the action. An item with only a menu does nothing here (the bar opens it).
    void trigger();
    // The text the bar shows: the title, or the localised name of a system item.
    QString displayTitle() const;

signals:
    void changed();

private:
    QString m_title;
    QIcon m_image;
    Style m_style = Style::plain;
    SystemItem m_systemItem = SystemItem::none;
    int m_width = 0;
    int m_tag = 0;
    bool m_enabled = true;
    std::shared_ptr<Menu> m_menu;
    std::function<void()> m_action;
    QPointer<QWidget> m_customView;
    QString m_toolTip;
};

} // namespace platform

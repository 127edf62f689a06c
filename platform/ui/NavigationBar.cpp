/*
 * Shows one navigation item as a row of widgets and builds the row anew whenever the item reports
 * a change or is set again. Widgets the bar creates itself are listed as owned and deleted on the
 * next rebuild, while title views and custom views are only hosted: they are reparented into the
 * bar and let go before the row is cleared. Each rebuild first empties the layout and both lists,
 * then adds the back button, left items, title and right items in that order.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/core/Localized.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace platform {

namespace {
// Button texts are plain: a "&" is shown, not taken as a shortcut marker.
QString plain(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
} // namespace

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("navigationBar"));
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(8, 4, 8, 4);
    m_layout->setSpacing(6);
}

NavigationBar::~NavigationBar() {
    // This must happen here, because the QWidget destructor deletes whatever is still a child of
    // the bar, hosted views included.
    releaseHostedWidgets();
}

void NavigationBar::releaseHostedWidgets() {
    // Title views and custom item views belong to their items; hand them back instead of deleting them.
    for (auto& widget : m_hosted) {
        // The pointer is null if the view has been deleted meanwhile, and the parent differs if
        // another widget has taken the view over; in that case it must not be pulled out of its
        // new place.
        if (widget && widget->parentWidget() == this) {
            m_layout->removeWidget(widget);
            widget->hide();
            widget->setParent(nullptr);
        }
    }
    m_hosted.clear();
}

void NavigationBar::setItem(NavigationItem* item, const QString& fallbackTitle, const QString& backTitle) {
    // Connecting only when the item differs keeps a repeated call from stacking a second
    // connection, which would rebuild the bar twice per change. The rebuild below runs in either
    // case, since the titles may have changed.
    if (m_item != item) {
        if (m_item)
            disconnect(m_item, nullptr, this, nullptr);
        m_item = item;
        if (m_item)
            connect(m_item, &NavigationItem::changed, this, &NavigationBar::rebuild);
    }
    m_fallbackTitle = fallbackTitle;
    m_backTitle = backTitle;
    rebuild();
}

void NavigationBar::setBackgroundColor(const QColor& color) {
    m_background = color;
    update();
}

void NavigationBar::setShadowVisible(bool visible) {
    m_shadow = visible;
    update();
}

void NavigationBar::sizeToFit() {
    updateGeometry();
    adjustSize();
}

QToolButton* NavigationBar::buttonFor(const BarButtonItem* item) const {
    // Spaces and custom views have no entry here, so they give null. The key is only compared,
    // never dereferenced.
    for (const auto& [key, button] : m_buttons)
        if (key == item)
            return button;
    return nullptr;
}

QWidget* NavigationBar::makeWidget(const std::shared_ptr<BarButtonItem>& item) {
    using System = BarButtonItem::SystemItem;
    if (item->systemItem() == System::flexibleSpace) {
        auto* spacer = new QWidget(this);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_owned.push_back(spacer);
        return spacer;
    }
    if (item->systemItem() == System::fixedSpace) {
        auto* spacer = new QWidget(this);
        spacer->setFixedWidth(std::max(0, item->width()));
        m_owned.push_back(spacer);
        return spacer;
    }
    if (QWidget* custom = item->customView()) {
        custom->setParent(this);
        custom->show();
        // Recorded as hosted and not as owned, so the next rebuild detaches the view and does not
        // delete it.
        m_hosted.emplace_back(custom);
        return custom;
    }
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    const QString title = item->displayTitle();
    button->setText(plain(title));
    if (!item->image().isNull()) {
        button->setIcon(item->image());
        button->setToolButtonStyle(title.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    if (item->style() == BarButtonItem::Style::done) {
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
    }
    button->setEnabled(item->isEnabled());
    button->setToolTip(item->toolTip().isEmpty() ? title : item->toolTip());
    button->setAccessibleName(title);
    if (auto menu = item->menu()) {
        // The menu belongs to the button and goes with it. It is a copy of the description at this
        // moment, and the item's own trigger is not connected when there is a menu.
        button->setMenu(menu->makeQMenu(button));
        button->setPopupMode(QToolButton::InstantPopup);
    } else {
        // A weak pointer, because the button may outlive the item until the next rebuild; a click
        // then does nothing.
        QPointer<BarButtonItem> weakItem = item.get();
        connect(button, &QToolButton::clicked, this, [weakItem] {
            if (weakItem)
                weakItem->trigger();
        });
    }
    m_buttons.emplace_back(item.get(), button);
    m_owned.push_back(button);
    return button;
}

void NavigationBar::rebuild() {
    // A title view that has the keyboard (a search field being typed into) keeps it: taking it out of the
    // bar would hand the focus to the next widget.
    QPointer<QWidget> focused = window()->focusWidget();
    // Focus outside the bar is none of its business and is not touched.
    if (focused && !isAncestorOf(focused))
        focused = nullptr;
    releaseHostedWidgets();
    // takeAt hands over the layout entry, which has to be deleted here; the widget behind it is
    // unaffected.
    while (QLayoutItem* entry = m_layout->takeAt(0))
        delete entry;
    for (auto* widget : m_owned) {
        // Deletion waits for the event loop, so the old widget is hidden at once to keep it from
        // showing among the new ones.
        widget->hide();
        widget->deleteLater(); // a button may be rebuilt from inside its own click
    }
    m_owned.clear();
    m_buttons.clear();
    m_backButton = nullptr;
    m_titleLabel = nullptr;

    NavigationItem* item = m_item.data();
    const bool hasLeft = item && !item->leftBarButtonItems().empty();
    // Left items replace the back button unless the item says they supplement it. With back title
    // "Books" and one left item, the button appears only if leftItemsSupplementBackButton() is
    // true.
    const bool showBack = !m_backTitle.isEmpty() && item && !item->hidesBackButton() &&
                          (!hasLeft || item->leftItemsSupplementBackButton());
    if (showBack) {
        m_backButton = new QToolButton(this);
        m_backButton->setAutoRaise(true);
        m_backButton->setObjectName(QStringLiteral("backButton"));
        m_backButton->setText(QStringLiteral("‹ ") + plain(m_backTitle));
        m_backButton->setToolTip(Localized::string(QStringLiteral("Back")));
        connect(m_backButton, &QToolButton::clicked, this, [this] {
            // The action is looked up at the click, so setBackAction takes effect without a
            // rebuild.
            if (m_backAction)
                m_backAction();
        });
        m_layout->addWidget(m_backButton);
        m_owned.push_back(m_backButton);
    }
    if (item)
        for (const auto& left : item->leftBarButtonItems())
            if (left)
                m_layout->addWidget(makeWidget(left));

    QWidget* titleView = item ? item->titleView() : nullptr;
    if (titleView) {
        titleView->setParent(this);
        titleView->show();
        m_hosted.emplace_back(titleView);
        m_layout->addWidget(titleView, 1);
    } else {
        // Equal stretches on both sides centre the title in the space left between the left and
        // right items, not in the bar as a whole.
        m_layout->addStretch(1);
        const QString title = item && !item->title().isEmpty() ? item->title() : m_fallbackTitle;
        m_titleLabel = new QLabel(this);
        m_titleLabel->setObjectName(QStringLiteral("navigationTitle"));
        m_titleLabel->setTextFormat(Qt::PlainText);
        m_titleLabel->setText(title);
        QFont font = m_titleLabel->font();
        font.setBold(true);
        m_titleLabel->setFont(font);
        m_layout->addWidget(m_titleLabel);
        m_owned.push_back(m_titleLabel);
        m_layout->addStretch(1);
    }
    if (item) {
        const auto& right = item->rightBarButtonItems();
        // Added in reverse so that the first item ends up at the outer edge: the list {Done, Edit}
        // is laid out as Edit, Done.
        for (auto it = right.rbegin(); it != right.rend(); ++it)
            if (*it)
                m_layout->addWidget(makeWidget(*it));
    }
    // Focus returns only to a widget that is back in the bar, such as a field in a reused title
    // view. An old button is still a child until its deletion but is hidden, so the visibility
    // test rules it out.
    if (focused && focused->isVisibleTo(window()) && isAncestorOf(focused))
        focused->setFocus(Qt::OtherFocusReason);
}

void NavigationBar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    // An unset colour is invalid, and the widget's ordinary background then stays.
    if (m_background.isValid())
        painter.fillRect(rect(), m_background);
    if (m_shadow) {
        painter.setPen(palette().color(QPalette::Mid));
        // The line takes the bottom pixel row, y = 43 for a bar 44 high.
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
}

} // namespace platform

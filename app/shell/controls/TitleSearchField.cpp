/*
 * Creates, finds and moves the search field of a navigation bar without keeping any state: the
 * item's title view is the only record of whether a field is shown there. A screen can let
 * update() make and drop the field as the bar's width changes, or own a field and have place()
 * move it between the title and a row from makeRow().
 */
#include "app/shell/controls/TitleSearchField.h"

#include "platform/core/Localized.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SearchBar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QWidget>

namespace shelvara {

platform::SearchBar* TitleSearchField::field(const platform::NavigationItem& item) {
    return qobject_cast<platform::SearchBar*>(item.titleView());
}

void TitleSearchField::place(platform::NavigationItem& item, QWidget* row, platform::SearchBar* field,
                             bool inTitle) {
    if (!field || !row || !row->layout())
        return;
    // Makes repeated calls harmless, for instance on each resize: a field already in place is not
    // moved again.
    if (inTitle ? item.titleView() == field : field->parentWidget() == row)
        return;
    // The field being typed into keeps the keyboard as it moves.
    const QWidget* focused = field->window()->focusWidget();
    // Read before the move, since changing a widget's parent can lose its focus; the focus may sit
    // on the field or on a child such as its line edit.
    const bool typing = focused && (focused == field || field->isAncestorOf(focused));
    if (inTitle) {
        row->hide();
        item.setTitleView(field);
    } else {
        if (item.titleView() == field)
            item.takeTitleView();
        // Adding to the layout makes the row the field's parent, and Qt hides a widget whose
        // parent changes, hence the explicit show().
        row->layout()->addWidget(field);
        field->show();
        row->show();
    }
    if (typing)
        field->textField()->setFocus(Qt::OtherFocusReason);
}

void TitleSearchField::focusInSheet(const platform::ViewController& screen, platform::SearchBar* field) {
    const auto navigation = screen.navigationController();
    if (field && navigation && navigation->isPresented())
        field->focus();
}

QWidget* TitleSearchField::makeRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("searchRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 2, 12, 6);
    row->hide();
    return row;
}

platform::SearchBar* TitleSearchField::update(platform::NavigationItem& item, double barWidth,
                                              QObject* context, const Handlers& handlers,
                                              const QColor& fieldColor) {
    // The limit itself counts as narrow: 500 gives no field, 500.5 does.
    const bool wide = barWidth > minimumBarWidth;
    if (!wide) {
        if (item.titleView())
            item.setTitleView(nullptr);
        return nullptr;
    }
    // An existing field keeps its text and connections, so the handlers and colour passed in later
    // calls have no effect on it.
    if (auto* shown = field(item))
        return shown;
    auto* bar = new platform::SearchBar;
    bar->setPlaceholder(platform::Localized::string(QStringLiteral("Search")));
    bar->setFieldBackgroundColor(fieldColor);
    // The handlers are captured by copy because the reference ends with this call. Clearing the
    // text runs search with an empty string first, then cancel.
    QObject::connect(bar, &platform::SearchBar::textDidChange, context, [handlers](const QString& text) {
        if (handlers.search)
            handlers.search(text);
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

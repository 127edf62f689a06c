#include "app/shell/controls/TitleSearchField.h"

#include "platform/core/Localized.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SearchBar.h"

#include <QHBoxLayout>
#include <QWidget>

namespace shelvara {

platform::SearchBar* TitleSearchField::field(const platform::NavigationItem& item) {
    return qobject_cast<platform::SearchBar*>(item.titleView());
}

void TitleSearchField::place(platform::NavigationItem& item, QWidget* row, platform::SearchBar* field,
                             bool inTitle) {
    if (!field || !row || !row->layout())
        return;
    if (inTitle) {
        if (item.titleView() == field)
            return;
        row->hide();
        item.setTitleView(field);
        return;
    }
    if (field->parentWidget() == row)
        return;
    if (item.titleView() == field)
        item.takeTitleView();
    row->layout()->addWidget(field);
    field->show();
    row->show();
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
    const bool wide = barWidth > minimumBarWidth;
    if (!wide) {
        if (item.titleView())
            item.setTitleView(nullptr);
        return nullptr;
    }
    if (auto* shown = field(item))
        return shown;
    auto* bar = new platform::SearchBar;
    bar->setPlaceholder(platform::Localized::string(QStringLiteral("Search")));
    bar->setFieldBackgroundColor(fieldColor);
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

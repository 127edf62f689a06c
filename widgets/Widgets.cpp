#include "widgets/Widgets.h"

#include "widgets/BookProgressWidget.h"
#include "widgets/BookQuoteWidget.h"

namespace shelvara {

Widgets::Widgets() : m_widgets{std::make_shared<BookProgressWidget>(), std::make_shared<BookQuoteWidget>()} {}

std::shared_ptr<WidgetDescription> Widgets::widget(const QString& kind) const {
    for (const auto& widget : m_widgets)
        if (widget->kind() == kind)
            return widget;
    return nullptr;
}

} // namespace shelvara

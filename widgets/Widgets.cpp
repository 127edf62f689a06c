/*
 * Builds the widget list once, then finds a widget by comparing kinds in list order.
 */
#include "widgets/Widgets.h"

#include "widgets/BookProgressWidget.h"
#include "widgets/BookQuoteWidget.h"

namespace shelvara {

// Braces evaluate left to right, so `unavailable` is moved from only after the first widget has
// used it.
Widgets::Widgets(std::optional<platform::Error> unavailable)
    : m_widgets{std::make_shared<BookProgressWidget>(unavailable),
                std::make_shared<BookQuoteWidget>(std::move(unavailable))} {}

std::shared_ptr<WidgetDescription> Widgets::widget(const QString& kind) const {
    for (const auto& widget : m_widgets)
        if (widget->kind() == kind)
            return widget;
    return nullptr;
}

} // namespace shelvara

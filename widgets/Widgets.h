#pragma once
// The widget bundle: the reading-progress widget and the quote widget, in this order, each with a store
// service of its own.

#include "widgets/WidgetDescription.h"

#include <QString>
#include <memory>
#include <vector>

namespace shelvara {

class Widgets {
public:
    Widgets();

    const std::vector<std::shared_ptr<WidgetDescription>>& widgets() const { return m_widgets; }
    // The widget of that kind; null for any other kind.
    std::shared_ptr<WidgetDescription> widget(const QString& kind) const;

private:
    std::vector<std::shared_ptr<WidgetDescription>> m_widgets;
};

} // namespace shelvara

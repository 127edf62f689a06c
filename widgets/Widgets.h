#pragma once
// The widget bundle: the reading-progress widget and the quote widget, in this order, each with a store
// service of its own.

#include "platform/core/Error.h"
#include "widgets/WidgetDescription.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace shelvara {

class Widgets {
public:
    // `unavailable`: why the program found that the library cannot be opened; every widget then shows its
    // placeholder without opening the library itself.
    explicit Widgets(std::optional<platform::Error> unavailable = std::nullopt);

    const std::vector<std::shared_ptr<WidgetDescription>>& widgets() const { return m_widgets; }
    // The widget of that kind; null for any other kind.
    std::shared_ptr<WidgetDescription> widget(const QString& kind) const;

private:
    std::vector<std::shared_ptr<WidgetDescription>> m_widgets;
};

} // namespace shelvara

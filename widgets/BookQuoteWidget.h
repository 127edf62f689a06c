#pragma once
// The quote widget: kind "BookQuoteWidget", medium and large, configured with the book whose quotes it
// shows; it owns the store service its providers read.

#include "widgets/WidgetDescription.h"
#include "widgets/WidgetLibrary.h"

#include <memory>
#include <optional>

namespace shelvara {

class BookQuoteWidget : public WidgetDescription {
public:
    static const QString kindName; // "BookQuoteWidget"

    // `unavailable`: why the program found that the library cannot be opened. The widget then shows its
    // placeholder and offers no books without opening the library.
    explicit BookQuoteWidget(std::optional<platform::Error> unavailable = std::nullopt);

    QString kind() const override { return kindName; }
    QString displayName() const override;
    QString description() const override;
    QList<WidgetFamily> supportedFamilies() const override;
    std::shared_ptr<WidgetTimelineProvider> makeProvider() override;
    std::shared_ptr<BookSelectionIntentHandling> makeSelectionHandler() override;

private:
    WidgetLibrary m_library;
};

} // namespace shelvara

#pragma once
// The quote widget: kind "BookQuoteWidget", medium and large, configured with the book whose quotes it
// shows; it owns the store service its providers read.

#include "kit/persistence/DataPersistorService.h"
#include "widgets/WidgetDescription.h"

#include <memory>
#include <optional>

namespace shelvara {

class BookQuoteWidget : public WidgetDescription {
public:
    static const QString kindName; // "BookQuoteWidget"

    // `unavailable`: why the program found that the library cannot be opened. The widget then shows its
    // placeholder and offers no books without trying to open the library again: another try would wait for
    // a writer once more, and could change the library after the program has said that it cannot.
    explicit BookQuoteWidget(std::optional<platform::Error> unavailable = std::nullopt);

    QString kind() const override { return kindName; }
    QString displayName() const override;
    QString description() const override;
    QList<WidgetFamily> supportedFamilies() const override;
    std::shared_ptr<WidgetTimelineProvider> makeProvider() override;
    std::shared_ptr<BookSelectionIntentHandling> makeSelectionHandler() override;

private:
    // Opens the library this widget reads, unless the program found it unavailable.
    platform::VoidResult openLibrary();

    std::shared_ptr<DataPersistorService> m_dataPersistorService;
    std::optional<platform::Error> m_unavailable;
};

} // namespace shelvara

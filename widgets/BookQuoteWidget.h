#pragma once
// The quote widget: kind "BookQuoteWidget", medium and large, configured with the book whose quotes it
// shows; it owns the store service its providers read.

#include "kit/persistence/DataPersistorService.h"
#include "widgets/WidgetDescription.h"

#include <memory>

namespace shelvara {

class BookQuoteWidget : public WidgetDescription {
public:
    static const QString kindName; // "BookQuoteWidget"

    BookQuoteWidget();

    QString kind() const override { return kindName; }
    QString displayName() const override;
    QString description() const override;
    QList<WidgetFamily> supportedFamilies() const override;
    std::shared_ptr<WidgetTimelineProvider> makeProvider() override;
    std::shared_ptr<BookSelectionIntentHandling> makeSelectionHandler() override;

private:
    std::shared_ptr<DataPersistorService> m_dataPersistorService;
};

} // namespace shelvara

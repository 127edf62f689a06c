#pragma once
// The reading-progress widget: kind "BookProgressWidget", small and medium, configured with the book to
// show; it owns the store service its providers read.

#include "kit/persistence/DataPersistorService.h"
#include "widgets/WidgetDescription.h"

#include <memory>

namespace shelvara {

class BookProgressWidget : public WidgetDescription {
public:
    static const QString kindName; // "BookProgressWidget"

    BookProgressWidget();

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

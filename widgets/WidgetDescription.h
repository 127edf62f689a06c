#pragma once
// One kind of widget as the host knows it: its kind, the name and description shown when adding it, the
// families it comes in, and its configuration evaluation, which builds a new timeline provider with new
// repositories over the widget's own store service. The choices of its configuration (the book) come
// from the book-selection handler over that store.

#include "kit/model/BookSelectionIntentHandling.h"
#include "widgets/WidgetFamily.h"
#include "widgets/WidgetTimelineProvider.h"

#include <QList>
#include <QString>
#include <memory>

namespace shelvara {

class WidgetDescription {
public:
    virtual ~WidgetDescription() = default;

    virtual QString kind() const = 0;
    virtual QString displayName() const = 0;
    virtual QString description() const = 0;
    virtual QList<WidgetFamily> supportedFamilies() const = 0;
    virtual std::shared_ptr<WidgetTimelineProvider> makeProvider() = 0;
    virtual std::shared_ptr<BookSelectionIntentHandling> makeSelectionHandler() = 0;

    bool supports(WidgetFamily family) const { return supportedFamilies().contains(family); }
};

} // namespace shelvara

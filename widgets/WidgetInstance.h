#pragma once
// One widget placed by the user: its own identifier, the widget kind, the family (size) and its
// configuration (the chosen book, or none for the most recently updated one), as the preferences keep it.

#include "kit/model/BookSelectionIntent.h"
#include "platform/core/Error.h"
#include "widgets/WidgetFamily.h"

#include <QString>
#include <QVariant>

namespace shelvara {

struct WidgetInstance {
    QString id;
    QString kind;
    WidgetFamily family = WidgetFamily::systemSmall;
    BookSelectionIntent configuration;

    // {"id", "kind", "family" ("small", "medium", "large"), "configuration" (the intent's parameters)}.
    QVariantMap toVariant() const;
    // The instance a stored value holds, or what is wrong with it.
    static platform::Result<WidgetInstance> fromVariant(const QVariant& value);
};

} // namespace shelvara

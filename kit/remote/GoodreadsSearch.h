#pragma once
// The search element of a Goodreads search answer. Filled from XML by the rules of XmlMapping.

#include "kit/remote/GoodreadsResults.h"
#include "platform/net/XmlElement.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct GoodreadsSearch {
    // The name of the element the record was made from.
    std::optional<QString> nodeName;
    std::optional<GoodreadsResults> results; // <results>

    static GoodreadsSearch map(const platform::XmlElement& element);
};

} // namespace shelvara

#pragma once
// A numeric element of a Goodreads search answer (an identifier or a count) that may carry a "type"
// attribute. Filled from XML by the rules of XmlMapping.

#include "platform/net/XmlElement.h"

#include <QString>
#include <optional>

namespace shelvara {

struct GoodreadsId {
    // The name of the element the record was made from.
    std::optional<QString> nodeName;
    // The "type" attribute read as a number (a word there leaves it empty).
    std::optional<double> type;
    // The element's own text read as a whole number.
    std::optional<qint64> id;

    static GoodreadsId map(const platform::XmlElement& element);
};

} // namespace shelvara

#pragma once
// The author of a Goodreads best book. Filled from XML by the rules of XmlMapping.

#include "kit/remote/GoodreadsId.h"
#include "platform/net/XmlElement.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct GoodreadsAuthor {
    // The name of the element the record was made from.
    std::optional<QString> nodeName;
    std::optional<GoodreadsId> id; // <id>
    std::optional<QString> name;   // <name>

    static GoodreadsAuthor map(const platform::XmlElement& element);
};

} // namespace shelvara

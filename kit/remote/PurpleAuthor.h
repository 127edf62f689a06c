#pragma once
// One author of a Goodreads details book. Filled from XML by the rules of XmlMapping.

#include "platform/net/XmlElement.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct PurpleAuthor {
    // The name of the element the record was made from.
    std::optional<QString> nodeName;
    std::optional<QString> id;   // <id>
    std::optional<QString> name; // <name>

    static PurpleAuthor map(const platform::XmlElement& element);
};

} // namespace shelvara

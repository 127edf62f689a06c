#pragma once
// One authors element of a Goodreads details book. Filled from XML by the rules of XmlMapping.

#include "kit/remote/PurpleAuthor.h"
#include "platform/net/XmlElement.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct PurpleAuthors {
    // The name of the element the record was made from.
    std::optional<QString> nodeName;
    std::optional<PurpleAuthor> author; // <author>

    static PurpleAuthors map(const platform::XmlElement& element);
};

} // namespace shelvara

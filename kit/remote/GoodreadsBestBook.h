#pragma once
// The book that stands for a work of a Goodreads search answer. Filled from XML by the rules of XmlMapping.

#include "kit/remote/GoodreadsAuthor.h"
#include "kit/remote/GoodreadsId.h"
#include "platform/net/XmlElement.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct GoodreadsBestBook {
    // The name of the element the record was made from.
    std::optional<QString> nodeName;
    std::optional<GoodreadsId> id;         // <id>
    std::optional<QString> title;          // <title>
    std::optional<GoodreadsAuthor> author; // <author>
    std::optional<QString> imageURL;       // <image_url>
    std::optional<QString> smallImageURL;  // <small_image_url>

    static GoodreadsBestBook map(const platform::XmlElement& element);
};

} // namespace shelvara

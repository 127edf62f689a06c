#pragma once
// The results of a Goodreads search: the found works, in answer order. Filled from XML by the rules of
// XmlMapping.

#include "kit/remote/GoodreadsWork.h"
#include "platform/net/XmlElement.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct GoodreadsResults {
    // The name of the element the record was made from.
    std::optional<QString> nodeName;
    QList<GoodreadsWork> work; // <work>

    static GoodreadsResults map(const platform::XmlElement& element);
};

} // namespace shelvara

#pragma once
// The document element of a Goodreads search answer. Filled from XML by the rules of XmlMapping.

#include "kit/remote/GoodreadsSearch.h"
#include "platform/net/XmlElement.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct GoodreadsSearchList {
    // The name of the element the record was made from.
    std::optional<QString> nodeName;
    std::optional<GoodreadsSearch> search; // <search>

    static GoodreadsSearchList map(const platform::XmlElement& element);
    // The record of a whole answer (UTF-8 text); nullopt when it is not well-formed XML.
    static std::optional<GoodreadsSearchList> parse(const QByteArray& utf8);
};

} // namespace shelvara

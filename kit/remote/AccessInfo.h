#pragma once
// The access data of a Google Books volume. Read from JSON only, strictly (JsonReader).

#include "kit/remote/Epub.h"
#include "kit/remote/JsonReader.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct AccessInfo {
    std::optional<QString> country;
    std::optional<QString> viewability;
    std::optional<bool> embeddable;
    std::optional<bool> publicDomain;
    std::optional<QString> textToSpeechPermission;
    std::optional<Epub> epub;
    std::optional<Epub> pdf;
    std::optional<QString> webReaderLink;
    std::optional<QString> accessViewStatus;
    std::optional<bool> quoteSharingAllowed;

    static AccessInfo decode(const JsonReader& json);
};

} // namespace shelvara

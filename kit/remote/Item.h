#pragma once
// One Google Books volume: the root of a volume's details answer and an element of a search answer. Read from
// JSON only, strictly (JsonReader).

#include "kit/remote/AccessInfo.h"
#include "kit/remote/JsonReader.h"
#include "kit/remote/SaleInfo.h"
#include "kit/remote/SearchInfo.h"
#include "kit/remote/VolumeInfo.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

class Item {
public:
    QString id;
    std::optional<QString> kind;
    std::optional<QString> etag;
    std::optional<QString> selfLink;
    std::optional<VolumeInfo> volumeInfo;
    std::optional<SaleInfo> saleInfo;
    std::optional<AccessInfo> accessInfo;
    std::optional<SearchInfo> searchInfo;

    static Item decode(const JsonReader& json);
};

} // namespace shelvara

#pragma once
// A series as intents carry it: the object identifier is the stored series' identifier and the display
// string its name; the separate id property is optional.

#include "kit/model/INObject.h"
#include "platform/core/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace shelvara {

class INSeries : public INObject {
public:
    using INObject::INObject;

    std::optional<QString> id;
    std::optional<QString> name;

    bool operator==(const INSeries& other) const = default;

    // The base members and the present properties.
    QJsonObject toJson() const;
    static platform::Result<INSeries> fromJson(const QJsonValue& value, const QString& path);
};

} // namespace shelvara

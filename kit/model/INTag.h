#pragma once
// A tag as intents carry it: the object identifier is the stored tag's identifier and the display
// string its name. The colour text is part of the schema but never read or written by the handlers.

#include "kit/model/INObject.h"
#include "platform/core/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace shelvara {

class INTag : public INObject {
public:
    using INObject::INObject;

    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> color;

    bool operator==(const INTag& other) const = default;

    // The base members and the present properties.
    QJsonObject toJson() const;
    static platform::Result<INTag> fromJson(const QJsonValue& value, const QString& path);
};

} // namespace shelvara

#pragma once
// A chosen book as the selection intent and the widgets' configuration carry it: only the object
// identifier (the stored book's identifier) and the display string (its title, or "-" without one).

#include "kit/model/INObject.h"
#include "platform/core/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace shelvara {

class INBookIdentifier : public INObject {
public:
    using INObject::INObject;

    bool operator==(const INBookIdentifier& other) const = default;

    // The base members and the present properties.
    QJsonObject toJson() const;
    static platform::Result<INBookIdentifier> fromJson(const QJsonValue& value, const QString& path);
};

} // namespace shelvara

#pragma once
// An author as intents carry it: the object identifier is the stored author's identifier, the display
// string its name and surname; the name, the surname and the separate id property are optional.

#include "kit/model/INObject.h"
#include "platform/core/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace shelvara {

class INAuthor : public INObject {
public:
    using INObject::INObject;

    std::optional<QString> name;
    std::optional<QString> surname;
    std::optional<QString> id;

    bool operator==(const INAuthor& other) const = default;

    // The base members and the present properties.
    QJsonObject toJson() const;
    static platform::Result<INAuthor> fromJson(const QJsonValue& value, const QString& path);
};

} // namespace shelvara

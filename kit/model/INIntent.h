#pragma once
// The base of the five intents: the class name by which requests name an intent, and its parameters as
// JSON (requests and stored widget configurations carry them this way).

#include <QJsonObject>
#include <QString>

namespace shelvara {

class INIntent {
public:
    virtual ~INIntent() = default;

    virtual QString intentClassName() const = 0;
    // The parameters that are set, by name; enumerations always, as their raw values.
    virtual QJsonObject toJson() const = 0;
};

} // namespace shelvara

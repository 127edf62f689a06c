#pragma once
// One request to the intents program, read from its JSON text:
//   {"intent": "<class>", "step": "handle" | "confirm" | "resolve" | "options",
//    "parameter": "<name>", "parameters": {...}}
// "parameter" names the parameter to resolve or to list options for, and is given for those two steps
// only; "parameters" holds the intent's parameters by name (may be left out). A request that is not such
// an object, names an unknown intent or step, carries a parameter of the wrong kind, or is larger than
// maximumBytes cannot be read.

#include "kit/model/INIntent.h"
#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace shelvara {

enum class IntentStep { handle, confirm, resolve, options };

// A request that cannot be read; the message says why in one line.
enum class IntentRequestError { unreadable };

class IntentRequest {
public:
    static constexpr qsizetype maximumBytes = 1024 * 1024;

    std::shared_ptr<const INIntent> intent;
    IntentStep step = IntentStep::handle;
    std::optional<QString> parameter;

    static platform::Result<IntentRequest> parse(const QByteArray& text);
    // The error of a request that cannot be read.
    static platform::Error unreadable(const QString& message);
};

} // namespace shelvara

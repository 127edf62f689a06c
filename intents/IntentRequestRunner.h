#pragma once
// Asks a handler what one request asks for and turns the answer into the program's JSON answer:
//   handle, confirm  the response: {"code": n, ...its properties}
//   resolve          the resolution result, or {"results": [...]} for a list parameter
//   options          {"items": [...]}, or {"error": "..."} when the choices cannot be read
// Which parameters can be resolved or offer options depends on the intent; check() tells before anything
// is opened.

#include "intents/IntentRequest.h"
#include "kit/model/INIntentHandling.h"
#include "platform/core/Error.h"

#include <QJsonObject>
#include <functional>

namespace shelvara {

class IntentRequestRunner {
public:
    using Answer = std::function<void(QJsonObject)>;

    // Fails (IntentRequestError::unreadable) for a parameter the step does not know for the intent.
    static platform::VoidResult check(const IntentRequest& request);
    // Calls the handler, which must be the one for the request's intent; the answer comes once, on the
    // thread where the handler answers.
    static void run(INIntentHandling& handler, const IntentRequest& request, Answer answer);
};

} // namespace shelvara

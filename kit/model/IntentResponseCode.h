#pragma once
// The answer codes of the five intents: one set, shared by every response. The handlers answer with
// success (4) or failure (5); a response starts out unspecified (0). Answers carry the raw values.

#include <QtGlobal>
#include <optional>

namespace shelvara {

enum class IntentResponseCode {
    unspecified = 0,
    ready = 1,
    continueInApp = 2,
    inProgress = 3,
    success = 4,
    failure = 5,
    failureRequiringAppLaunch = 6
};

using BookModifyDetailsIntentResponseCode = IntentResponseCode;
using BookSelectionIntentResponseCode = IntentResponseCode;
using BookUpdateProgressIntentResponseCode = IntentResponseCode;
using BookGetAllIntentResponseCode = IntentResponseCode;
using BookAddQuoteIntentResponseCode = IntentResponseCode;

// The code of raw value 0 to 6; nullopt for any other number.
inline std::optional<IntentResponseCode> intentResponseCodeFromRawValue(qint64 raw) {
    if (raw < 0 || raw > 6)
        return std::nullopt;
    return static_cast<IntentResponseCode>(raw);
}

} // namespace shelvara

#pragma once
// The base of the five intent responses: the answer code, unspecified until set, and the JSON form of the
// answer, {"code": raw value} with the response's properties beside it.

#include "kit/model/IntentResponseCode.h"

#include <QJsonObject>

namespace shelvara {

class INIntentResponse {
public:
    INIntentResponse() = default;
    explicit INIntentResponse(IntentResponseCode code) : code(code) {}
    virtual ~INIntentResponse() = default;

    IntentResponseCode code = IntentResponseCode::unspecified;

    virtual QJsonObject toJson() const { return QJsonObject{{u"code"_qs, int(code)}}; }
};

} // namespace shelvara

/*
 * Turns the JSON text of a request into an IntentRequest, or into an error of kind unreadable. The
 * size, the syntax, the member names and the member kinds are checked first, then the step and its
 * parameter, and last the intent's own parameters, which the class chosen by name reads through
 * fromJson. The first check that fails ends the parse, so a request with several faults reports
 * one of them.
 */
#include "intents/IntentRequest.h"

#include "kit/model/BookAddQuoteIntent.h"
#include "kit/model/BookGetAllIntent.h"
#include "kit/model/BookModifyDetailsIntent.h"
#include "kit/model/BookSelectionIntent.h"
#include "kit/model/BookUpdateProgressIntent.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace shelvara {

namespace {

// Reads the parameters as one concrete class and returns them behind the base pointer. The object
// keeps its real class, which IntentRequestRunner later recovers by dynamic_cast. An error of
// fromJson is wrapped again so that callers see the kind unreadable.
template <class Intent>
platform::Result<std::shared_ptr<const INIntent>> readIntent(const QJsonValue& parameters) {
    auto intent = Intent::fromJson(parameters, u"parameters"_qs);
    if (!intent)
        return platform::fail(IntentRequest::unreadable(intent.error().message()));
    return std::make_shared<const Intent>(std::move(*intent));
}

platform::Result<std::shared_ptr<const INIntent>> readIntent(const QString& className,
                                                             const QJsonValue& parameters) {
    if (className == BookModifyDetailsIntent::className)
        return readIntent<BookModifyDetailsIntent>(parameters);
    if (className == BookUpdateProgressIntent::className)
        return readIntent<BookUpdateProgressIntent>(parameters);
    if (className == BookAddQuoteIntent::className)
        return readIntent<BookAddQuoteIntent>(parameters);
    if (className == BookGetAllIntent::className)
        return readIntent<BookGetAllIntent>(parameters);
    if (className == BookSelectionIntent::className)
        return readIntent<BookSelectionIntent>(parameters);
    return platform::fail(IntentRequest::unreadable(u"unknown intent \""_qs + className + u'"'));
}

// The match is exact and case counts: "Handle" gives nullopt.
std::optional<IntentStep> stepNamed(const QString& name) {
    if (name == u"handle")
        return IntentStep::handle;
    if (name == u"confirm")
        return IntentStep::confirm;
    if (name == u"resolve")
        return IntentStep::resolve;
    if (name == u"options")
        return IntentStep::options;
    return std::nullopt;
}

} // namespace

platform::Error IntentRequest::unreadable(const QString& message) {
    return platform::Error(IntentRequestError::unreadable, message);
}

platform::Result<IntentRequest> IntentRequest::parse(const QByteArray& text) {
    // Tested before the parser sees the text. The limit itself is allowed: 1048576 bytes pass,
    // 1048577 do not.
    if (text.size() > maximumBytes)
        return platform::fail(
            unreadable(u"the request is larger than "_qs + QString::number(maximumBytes) + u" bytes"_qs));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return platform::fail(unreadable(u"the request is not JSON: "_qs + error.errorString() +
                                         u" at offset "_qs + QString::number(error.offset)));
    if (!document.isObject())
        return platform::fail(unreadable(u"the request must be a JSON object"_qs));

    const QJsonObject object = document.object();
    // Refusing unknown members makes a misspelt "paramter" an error instead of a value silently
    // ignored.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!QStringList{u"intent"_qs, u"step"_qs, u"parameter"_qs, u"parameters"_qs}.contains(it.key()))
            return platform::fail(unreadable(it.key() + u": unknown member"_qs));
    // Three outcomes: an error for a wrong kind, an empty optional for an absent or null member,
    // else the text. That is why the checks below unwrap twice, the Result first and then the
    // optional. An empty text counts as given.
    auto member = [&object](const QString& key) -> platform::Result<std::optional<QString>> {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            return platform::fail(unreadable(key + u": expected a text"_qs));
        return value.toString();
    };
    const auto className = member(u"intent"_qs);
    const auto stepName = member(u"step"_qs);
    const auto parameterName = member(u"parameter"_qs);
    // Wrong kinds are reported before missing members, in the order intent, step, parameter.
    for (const auto* read : {&className, &stepName, &parameterName})
        if (!*read)
            return platform::fail(read->error());
    const QJsonValue parameters = object.value(u"parameters"_qs);
    if (!parameters.isUndefined() && !parameters.isNull() && !parameters.isObject())
        return platform::fail(unreadable(u"parameters: expected an object"_qs));
    if (!*className)
        return platform::fail(unreadable(u"the request names no intent (\"intent\")"_qs));
    if (!*stepName)
        return platform::fail(unreadable(u"the request names no step (\"step\")"_qs));
    const std::optional<IntentStep> step = stepNamed(**stepName);
    if (!step)
        return platform::fail(
            unreadable(u"unknown step \""_qs + **stepName + u"\" (handle, confirm, resolve or options)"_qs));
    const std::optional<QString>& parameter = *parameterName;
    // From here on, parameter holds a value exactly when the step is resolve or options.
    // "parameter": "" passes for resolve here and is refused later by IntentRequestRunner::check,
    // as no table has an empty name.
    const bool needsParameter = *step == IntentStep::resolve || *step == IntentStep::options;
    if (needsParameter && !parameter)
        return platform::fail(unreadable(u"the step \""_qs + **stepName + u"\" needs a \"parameter\""_qs));
    if (!needsParameter && parameter)
        return platform::fail(unreadable(u"the step \""_qs + **stepName + u"\" takes no \"parameter\""_qs));

    // Leaving "parameters" out, or giving null, reads the same as {}.
    const QJsonValue given =
        (parameters.isUndefined() || parameters.isNull()) ? QJsonValue(QJsonObject()) : parameters;
    auto intent = readIntent(**className, given);
    if (!intent)
        return platform::fail(intent.error());
    IntentRequest request;
    request.intent = std::move(*intent);
    request.step = *step;
    request.parameter = parameter;
    return request;
}

} // namespace shelvara

#pragma once
// What resolving one intent parameter answers: success with the value, a choice among values, a value to
// confirm, not required, or unsupported (with a reason for the number parameters). One template serves
// every parameter kind; the names below are the result classes of the intent schema. Requests that ask
// to resolve get the result as JSON: {"result": "success", "value": ...}, {"result": "notRequired"},
// {"result": "confirmationRequired"[, "value": ...]}, {"result": "disambiguation", "values": [...]},
// {"result": "unsupported"[, "reason": n]}.

#include "kit/model/DateComponents.h"
#include "kit/model/INAuthor.h"
#include "kit/model/INBook.h"
#include "kit/model/INBookIdentifier.h"
#include "kit/model/INBookState.h"
#include "kit/model/INCategory.h"
#include "kit/model/INFile.h"
#include "kit/model/INReadStatus.h"
#include "kit/model/INSeries.h"
#include "kit/model/INTag.h"
#include "kit/model/IntentUnsupportedReasons.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

enum class IntentResolutionKind { success, disambiguation, confirmationRequired, notRequired, unsupported };

// The reason type of the results that give none.
enum class NoUnsupportedReason {};

// The JSON form of each kind of resolved value.
inline QJsonValue intentJsonValue(const QString& text) {
    return text;
}
inline QJsonValue intentJsonValue(double number) {
    return number;
}
inline QJsonValue intentJsonValue(qint64 number) {
    return number;
}
inline QJsonValue intentJsonValue(INBookState state) {
    return int(state);
}
inline QJsonValue intentJsonValue(INReadStatus status) {
    return int(status);
}
inline QJsonValue intentJsonValue(const DateComponents& components) {
    return components.toJson();
}
inline QJsonValue intentJsonValue(const INFile& file) {
    return file.path;
}
inline QJsonValue intentJsonValue(const INBook& book) {
    return book.toJson();
}
inline QJsonValue intentJsonValue(const INBookIdentifier& book) {
    return book.toJson();
}
inline QJsonValue intentJsonValue(const INAuthor& author) {
    return author.toJson();
}
inline QJsonValue intentJsonValue(const INCategory& category) {
    return category.toJson();
}
inline QJsonValue intentJsonValue(const INTag& tag) {
    return tag.toJson();
}
inline QJsonValue intentJsonValue(const INSeries& series) {
    return series.toJson();
}

template <class Value, class Reason = NoUnsupportedReason> class IntentResolutionResult {
public:
    static IntentResolutionResult success(Value value) {
        return IntentResolutionResult(IntentResolutionKind::success, std::move(value));
    }
    static IntentResolutionResult disambiguation(QList<Value> values) {
        IntentResolutionResult result(IntentResolutionKind::disambiguation, std::nullopt);
        result.m_choices = std::move(values);
        return result;
    }
    static IntentResolutionResult confirmationRequired(std::optional<Value> value) {
        return IntentResolutionResult(IntentResolutionKind::confirmationRequired, std::move(value));
    }
    static IntentResolutionResult notRequired() {
        return IntentResolutionResult(IntentResolutionKind::notRequired, std::nullopt);
    }
    // Unsupported without a reason.
    static IntentResolutionResult unsupported() {
        return IntentResolutionResult(IntentResolutionKind::unsupported, std::nullopt);
    }
    static IntentResolutionResult unsupported(Reason reason) {
        IntentResolutionResult result = unsupported();
        result.m_reason = qint64(reason);
        return result;
    }

    IntentResolutionKind kind() const { return m_kind; }
    // The resolved value (success) or the value to confirm, when there is one.
    const std::optional<Value>& value() const { return m_value; }
    const QList<Value>& disambiguationItems() const { return m_choices; }
    // The raw reason of an unsupported result, when it gives one.
    std::optional<qint64> unsupportedReason() const { return m_reason; }

    bool operator==(const IntentResolutionResult& other) const = default;

    QJsonObject toJson() const {
        QJsonObject object;
        switch (m_kind) {
        case IntentResolutionKind::success:
            object.insert(u"result"_qs, u"success"_qs);
            break;
        case IntentResolutionKind::disambiguation: {
            object.insert(u"result"_qs, u"disambiguation"_qs);
            QJsonArray values;
            for (const Value& value : m_choices)
                values.append(intentJsonValue(value));
            object.insert(u"values"_qs, values);
            break;
        }
        case IntentResolutionKind::confirmationRequired:
            object.insert(u"result"_qs, u"confirmationRequired"_qs);
            break;
        case IntentResolutionKind::notRequired:
            object.insert(u"result"_qs, u"notRequired"_qs);
            break;
        case IntentResolutionKind::unsupported:
            object.insert(u"result"_qs, u"unsupported"_qs);
            if (m_reason)
                object.insert(u"reason"_qs, *m_reason);
            break;
        }
        if (m_value)
            object.insert(u"value"_qs, intentJsonValue(*m_value));
        return object;
    }

private:
    IntentResolutionResult(IntentResolutionKind kind, std::optional<Value> value)
        : m_kind(kind), m_value(std::move(value)) {}

    IntentResolutionKind m_kind;
    std::optional<Value> m_value;
    QList<Value> m_choices;
    std::optional<qint64> m_reason;
};

// The results of the schema's custom types.
using INBookResolutionResult = IntentResolutionResult<INBook>;
using INAuthorResolutionResult = IntentResolutionResult<INAuthor>;
using INCategoryResolutionResult = IntentResolutionResult<INCategory>;
using INTagResolutionResult = IntentResolutionResult<INTag>;
using INSeriesResolutionResult = IntentResolutionResult<INSeries>;
using INBookIdentifierResolutionResult = IntentResolutionResult<INBookIdentifier>;
// The results of the enumerations.
using INBookStateResolutionResult = IntentResolutionResult<INBookState>;
using INReadStatusResolutionResult = IntentResolutionResult<INReadStatus>;
// The results of the number parameters, with their reasons.
using BookModifyDetailsRatingResolutionResult =
    IntentResolutionResult<double, BookModifyDetailsRatingUnsupportedReason>;
using BookModifyDetailsPagesResolutionResult =
    IntentResolutionResult<qint64, BookModifyDetailsPagesUnsupportedReason>;
using BookUpdateProgressPageResolutionResult =
    IntentResolutionResult<qint64, BookUpdateProgressPageUnsupportedReason>;
// The results of texts, dates and files.
using INStringResolutionResult = IntentResolutionResult<QString>;
using INDateComponentsResolutionResult = IntentResolutionResult<DateComponents>;
using INFileResolutionResult = IntentResolutionResult<INFile>;

// The results of a list parameter, one per element, as one JSON object: {"results": [...]}.
template <class Result> QJsonObject intentResolutionListJson(const QList<Result>& results) {
    QJsonArray array;
    for (const Result& result : results)
        array.append(result.toJson());
    return QJsonObject{{u"results"_qs, array}};
}

} // namespace shelvara

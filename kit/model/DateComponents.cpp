#include "kit/model/DateComponents.h"

#include "kit/model/IntentJsonReader.h"

#include <limits>

namespace shelvara {

std::optional<QDateTime> DateComponents::date(const QTimeZone& timeZone) const {
    if (!year || !month || !day)
        return std::nullopt;
    const QDate calendarDay(*year, *month, *day);
    if (!calendarDay.isValid())
        return std::nullopt;
    const QDateTime start = calendarDay.startOfDay(timeZone);
    if (!start.isValid())
        return std::nullopt;
    return start;
}

DateComponents DateComponents::fromDate(const QDateTime& date, const QTimeZone& timeZone) {
    if (!date.isValid())
        return {};
    const QDate day = date.toTimeZone(timeZone).date();
    return DateComponents(day.year(), day.month(), day.day());
}

QJsonObject DateComponents::toJson() const {
    QJsonObject object;
    if (year)
        object.insert(u"year"_qs, *year);
    if (month)
        object.insert(u"month"_qs, *month);
    if (day)
        object.insert(u"day"_qs, *day);
    return object;
}

platform::Result<DateComponents> DateComponents::fromJson(const QJsonValue& value, const QString& path) {
    IntentJsonReader reader(value, path);
    auto field = [&](const QString& key) -> std::optional<int> {
        const std::optional<qint64> number =
            reader.integer(key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        return number ? std::optional<int>(int(*number)) : std::nullopt;
    };
    DateComponents components;
    components.year = field(u"year"_qs);
    components.month = field(u"month"_qs);
    components.day = field(u"day"_qs);
    if (auto finished = reader.finish(); !finished)
        return platform::fail(finished.error());
    return components;
}

} // namespace shelvara

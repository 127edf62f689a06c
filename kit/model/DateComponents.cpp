/*
 * Turns optional year, month and day fields into moments and back, and reads and writes them as
 * JSON. Reading goes through calendarProblem(), so fields that name no day are refused there,
 * while directly built values are unchecked until date() returns nullopt for them.
 */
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
    // The day's first moment is not always 00:00: where a clock change skips midnight, startOfDay
    // gives the first time that exists.
    const QDateTime start = calendarDay.startOfDay(timeZone);
    if (!start.isValid())
        return std::nullopt;
    return start;
}

DateComponents DateComponents::fromDate(const QDateTime& date, const QTimeZone& timeZone) {
    if (!date.isValid())
        return {};
    // The zone is applied before the date is taken, since it can change all three fields: 23:30
    // UTC on 31 December is 1 January in a zone one hour ahead.
    const QDate day = date.toTimeZone(timeZone).date();
    return DateComponents(day.year(), day.month(), day.day());
}

std::optional<DateComponents::CalendarProblem> DateComponents::calendarProblem() const {
    // Single fields are checked before the combination, so that the problem can point at ".month"
    // or ".day" instead of the whole value.
    if (month && (*month < 1 || *month > 12))
        return CalendarProblem{u".month"_qs, u"expected a month from 1 to 12"_qs};
    if (day && (*day < 1 || *day > 31))
        return CalendarProblem{u".day"_qs, u"expected a day from 1 to 31"_qs};
    // Without a year the day must exist in some year: the 29th of February does.
    constexpr int leapYear = 2000;
    const QDate named(year.value_or(leapYear), month.value_or(1), day.value_or(1));
    if (!named.isValid()) {
        const auto shown = [](const std::optional<int>& value) {
            return value ? QString::number(*value) : u"-"_qs;
        };
        // The place is empty because the fields are at fault only together; the text shows a
        // missing one as "-".
        return CalendarProblem{QString(), u"no such day in the calendar (year "_qs + shown(year) +
                                              u", month "_qs + shown(month) + u", day "_qs + shown(day) +
                                              u')'};
    }
    return std::nullopt;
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
        // The limits of int are passed so that the cast below cannot lose digits.
        const std::optional<qint64> number =
            reader.integer(key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        return number ? std::optional<int>(int(*number)) : std::nullopt;
    };
    DateComponents components;
    components.year = field(u"year"_qs);
    components.month = field(u"month"_qs);
    components.day = field(u"day"_qs);
    // Reading errors are returned first, so the calendar check sees only fields that were read
    // without a problem.
    if (auto finished = reader.finish(); !finished)
        return platform::fail(finished.error());
    if (auto problem = components.calendarProblem())
        return platform::fail(IntentJsonReader::error(
            path + problem->place, problem->problem));
    return components;
}

} // namespace shelvara

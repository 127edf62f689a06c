#pragma once
// Calendar fields of a date as the intent schema carries them: year, month and day, each optional, with
// no time of day and no time zone. Requests and answers write them as {"year", "month", "day"}.

#include "platform/core/Error.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>
#include <optional>

namespace shelvara {

class DateComponents {
public:
    DateComponents() = default;
    DateComponents(std::optional<int> year, std::optional<int> month, std::optional<int> day)
        : year(year), month(month), day(day) {}

    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;

    bool operator==(const DateComponents& other) const = default;

    // The start of that day in the time zone; nullopt when a field is missing or the fields name no day
    // (the 30th of February, month 13).
    std::optional<QDateTime> date(const QTimeZone& timeZone) const;
    // The year, month and day on which the moment falls in the time zone; empty for an invalid moment.
    static DateComponents fromDate(const QDateTime& date, const QTimeZone& timeZone);

    // Why the present fields name no day of the calendar (month 13, day 32, the 30th of February, year 0),
    // with the place of the field at fault below the value's own ("" for the value as a whole).
    struct CalendarProblem {
        QString place;
        QString problem;
    };
    std::optional<CalendarProblem> calendarProblem() const;

    // Only the fields that are present.
    QJsonObject toJson() const;
    // An object whose members are among "year", "month" and "day", each a whole number or null, that
    // together name a day of the calendar (a day that exists in some year when the year is missing).
    static platform::Result<DateComponents> fromJson(const QJsonValue& value, const QString& path);
};

} // namespace shelvara

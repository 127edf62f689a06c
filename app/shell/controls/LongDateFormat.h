#pragma once
// Dates as the reader reads them: the long date style of the current locale, without a weekday or a time
// ("March 4, 2021" in English), of the day on which the moment falls in the user's time zone
// (platform::Clock) or the zone given.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace shelvara {

class LongDateFormat {
public:
    // The empty text for an invalid moment.
    static QString format(const QDateTime& date, const QLocale& locale = QLocale());
    static QString format(const QDateTime& date, const QLocale& locale, const QTimeZone& zone);
    // Absent for an absent date.
    static std::optional<QString> format(const std::optional<QDateTime>& date);
};

} // namespace shelvara

#pragma once
// The reader's calendar for whole-day arithmetic (today, same day, adding days, day titles). The clock, the
// time zone and the locale are fixed at construction, so that tests can pin them down.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <functional>
#include <optional>

namespace shelvara {

class UserCalendar {
public:
    using Clock = std::function<QDateTime()>;

    // The one clock of the programs (platform::Clock), its time zone and the default locale.
    UserCalendar();
    UserCalendar(Clock clock, QTimeZone timeZone, QLocale locale = QLocale());

    QDateTime now() const;
    const QTimeZone& timeZone() const { return m_timeZone; }
    const QLocale& locale() const { return m_locale; }

    // The calendar day of the moment in this time zone.
    QDate day(const QDateTime& date) const;
    bool isDateInToday(const QDateTime& date) const;
    bool isSameDay(const QDateTime& first, const QDateTime& second) const;
    // The same wall-clock time a number of calendar days later (or earlier, when negative); nullopt when
    // the date is invalid or the result falls outside the calendar.
    std::optional<QDateTime> addingDays(qint64 days, const QDateTime& date) const;

    // The day and month of the moment in that format.
    QString dayMonthTitle(const QDateTime& date) const;
    // The locale's abbreviated month names as dates write them ("Jan", "févr.", ...), January first; twelve
    // entries, the month numbers when the locale has none.
    QStringList shortMonthSymbols() const;

private:
    Clock m_clock;
    QTimeZone m_timeZone;
    QLocale m_locale;
    QString m_dayMonthFormat;
};

} // namespace shelvara

/*
 * Turns moments into calendar days, shifted dates and short texts for one time zone and one
 * locale. Each moment is first converted to the zone, so the zone of the QDateTime passed in does
 * not affect which day it falls on. Qt does the date arithmetic, while ICU supplies the
 * day-and-month pattern, worked out once at construction, and the month names, read anew on each
 * call.
 */
#include "kit/services/UserCalendar.h"

#include "platform/core/Clock.h"
#include "platform/core/IcuText.h"

#include <memory>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace shelvara {

namespace {

// The locale's best pattern for the skeleton "dMM". ICU patterns use the same letters and the same quoting
// of literal text as Qt's date formats for day and month, so the pattern serves as a Qt format as it is.
QString dayMonthPattern(const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    // Without usable ICU data the day comes first and both numbers have two digits, so the fifth
    // of March reads "05/03".
    if (U_FAILURE(status) || !generator)
        return QStringLiteral("dd/MM");
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"dMM"), status);
    if (U_FAILURE(status) || pattern.isEmpty())
        return QStringLiteral("dd/MM");
    return platform::IcuText::fromIcu(pattern);
}

} // namespace

UserCalendar::UserCalendar()
    : UserCalendar([] { return platform::Clock::now(); }, platform::Clock::timeZone()) {}

// An invalid zone is replaced by UTC, so later conversions have a valid one. The pattern is built
// from m_locale because the parameter has been moved from by then; this relies on m_locale being
// declared before m_dayMonthFormat.
UserCalendar::UserCalendar(Clock clock, QTimeZone timeZone, QLocale locale)
    : m_clock(std::move(clock)), m_timeZone(timeZone.isValid() ? std::move(timeZone) : QTimeZone::utc()),
      m_locale(std::move(locale)), m_dayMonthFormat(dayMonthPattern(m_locale)) {}

// An empty clock function falls back to the platform clock, as calling it would throw.
QDateTime UserCalendar::now() const {
    return m_clock ? m_clock() : platform::Clock::now();
}

// At 23:30 UTC a zone one hour ahead is already on the next day.
QDate UserCalendar::day(const QDateTime& date) const {
    return date.toTimeZone(m_timeZone).date();
}

bool UserCalendar::isDateInToday(const QDateTime& date) const {
    return isSameDay(date, now());
}

// An invalid moment shares its day with nothing, not even with another invalid one.
bool UserCalendar::isSameDay(const QDateTime& first, const QDateTime& second) const {
    if (!first.isValid() || !second.isValid())
        return false;
    return day(first) == day(second);
}

std::optional<QDateTime> UserCalendar::addingDays(qint64 days, const QDateTime& date) const {
    if (!date.isValid())
        return std::nullopt;
    // Days are added to the local date, not as 24 hours: across a night when clocks go forward an
    // hour, noon plus one day is noon again, only 23 hours later.
    const QDateTime local = date.toTimeZone(m_timeZone);
    const QDate shifted = local.date().addDays(days);
    if (!shifted.isValid())
        return std::nullopt;
    // A wall-clock time that does not exist on the new day (a daylight-saving gap) moves forward, as
    // calendars usually do.
    const QDateTime result(shifted, local.time(), m_timeZone);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

QString UserCalendar::dayMonthTitle(const QDateTime& date) const {
    return m_locale.toString(date.toTimeZone(m_timeZone), m_dayMonthFormat);
}

QStringList UserCalendar::shortMonthSymbols() const {
    QStringList symbols;
    UErrorCode status = U_ZERO_ERROR;
    // The month array belongs to this object, so the names are copied into the list before it goes
    // out of scope.
    const icu::DateFormatSymbols formatSymbols(icu::Locale(m_locale.name().toUtf8().constData()), status);
    int32_t count = 0;
    const icu::UnicodeString* months = U_SUCCESS(status)
                                           ? formatSymbols.getMonths(count, icu::DateFormatSymbols::FORMAT,
                                                                     icu::DateFormatSymbols::ABBREVIATED)
                                           : nullptr;
    // The fallback works per entry: one missing name becomes its number while the others stay, and
    // if ICU fails the list runs from "1" to "12".
    for (int32_t month = 0; month < 12; ++month) {
        if (months && month < count && !months[month].isEmpty())
            symbols << QString(reinterpret_cast<const QChar*>(months[month].getBuffer()),
                               months[month].length());
        else
            symbols << QString::number(month + 1);
    }
    return symbols;
}

} // namespace shelvara

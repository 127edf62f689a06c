/*
 * Formats dates through ICU; the other overloads end in the one that takes a zone, filling in the
 * clock's zone and, for an optional date, the default locale.
 */
#include "app/shell/controls/LongDateFormat.h"

#include "platform/core/Clock.h"

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace shelvara {

QString LongDateFormat::format(const QDateTime& date, const QLocale& locale) {
    return format(date, locale, platform::Clock::timeZone());
}

QString LongDateFormat::format(const QDateTime& date, const QLocale& locale, const QTimeZone& zone) {
    if (!date.isValid())
        return QString();
    // An invalid zone falls back to UTC.
    const QTimeZone shownZone = zone.isValid() ? zone : QTimeZone::utc();
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateInstance(icu::DateFormat::kLong, icuLocale));
    if (!formatter) // no ICU data for the locale: the day, the month's name and the year
        return locale.toString(date.toTimeZone(shownZone).date(), QStringLiteral("d MMMM yyyy"));
    const QByteArray zoneId = shownZone.id();
    // The formatter takes ownership of the zone, so it is not deleted here. The zone decides the
    // day: 23:30 UTC on 4 March is already 5 March at UTC+1.
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString text;
    formatter->format(UDate(date.toMSecsSinceEpoch()), text);
    // Both string types hold UTF-16, so the buffer can be read as QChar; the QString copies it and
    // outlives the ICU text.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::optional<QString> LongDateFormat::format(const std::optional<QDateTime>& date) {
    if (!date)
        return std::nullopt;
    return format(*date);
}

} // namespace shelvara

#include "app/details/DetailsTextFormat.h"

#include <cmath>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>

namespace shelvara {

namespace {

icu::Locale icuLocale(const QLocale& locale) {
    return icu::Locale(locale.name().toUtf8().constData());
}

QString toQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

QString DetailsTextFormat::longDate(const QDateTime& date, const QLocale& locale, const QTimeZone& zone) {
    if (!date.isValid())
        return {};
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kLong, icuLocale(locale)));
    if (!format)
        return locale.toString(date.toTimeZone(zone).date(), QLocale::LongFormat);
    const QByteArray zoneId = zone.isValid() ? zone.id() : QByteArray("UTC");
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString text;
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return toQString(text);
}

QString DetailsTextFormat::percent(double fraction, const QLocale& locale) {
    const double value = std::isfinite(fraction) ? fraction : 0.0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createPercentInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !format)
        return QStringLiteral("%1%").arg(std::lround(value * 100));
    icu::UnicodeString text;
    format->format(value, text);
    return toQString(text);
}

} // namespace shelvara

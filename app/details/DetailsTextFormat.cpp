/*
 * Formats dates and shares for display: dates are handed on to LongDateFormat, percentages go
 * through an ICU number format built for each call.
 */
#include "app/details/DetailsTextFormat.h"

#include "app/shell/controls/LongDateFormat.h"

#include <cmath>
#include <memory>
#include <unicode/numfmt.h>

namespace shelvara {

namespace {

icu::Locale icuLocale(const QLocale& locale) {
    return icu::Locale(locale.name().toUtf8().constData());
}

// The length bounds the copy, as an ICU buffer need not end in a null.
QString toQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

QString DetailsTextFormat::longDate(const QDateTime& date, const QLocale& locale, const QTimeZone& zone) {
    return LongDateFormat::format(date, locale, zone);
}

QString DetailsTextFormat::percent(double fraction, const QLocale& locale) {
    const double value = std::isfinite(fraction) ? fraction : 0.0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createPercentInstance(icuLocale(locale), status));
    // Without an ICU format the text is built by hand: 0.426 gives 43%.
    if (U_FAILURE(status) || !format)
        return QStringLiteral("%1%").arg(std::lround(value * 100));
    icu::UnicodeString text;
    format->format(value, text);
    return toQString(text);
}

} // namespace shelvara

#pragma once
// The formatted texts of the details screens, by ICU in the reader's locale: dates in the long style
// without time ("March 4, 2021" in English), and shares as percentages ("42%").

#include "platform/core/Clock.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace shelvara {

class DetailsTextFormat {
public:
    // The day of the moment in the time zone (the user's by default); an invalid date gives the empty text.
    static QString longDate(const QDateTime& date, const QLocale& locale = QLocale(),
                            const QTimeZone& zone = platform::Clock::timeZone());
    // The fraction (0.42) as a whole percentage ("42%"); a fraction that is not a number gives "0%".
    static QString percent(double fraction, const QLocale& locale = QLocale());
};

} // namespace shelvara

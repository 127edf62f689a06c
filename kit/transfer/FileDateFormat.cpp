#include "kit/transfer/FileDateFormat.h"

#include "platform/core/Clock.h"
#include "platform/core/IcuText.h"

#include <QHash>
#include <limits>
#include <memory>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace shelvara {

const QStringList FileDateFormat::importPatterns = {
    QStringLiteral("yyyy/MM/dd"),
    QStringLiteral("yyyy-MM-dd"),
    QStringLiteral("yyyy"),
    QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZ"),
    QStringLiteral("dd.MM.yy"),
    QStringLiteral("E, d MMM yyyy HH:mm:ss Z"),
    QStringLiteral("MMM d, yyyy"),
    QStringLiteral("MM-dd-yyyy HH:mm"),
    QStringLiteral("MM/dd/yyyy"),
    QStringLiteral("EEEE, MMM d, yyyy"),
    QStringLiteral("yyyy-MM-dd HH:mm:ss Z"),
};

const QString FileDateFormat::exportPattern = QStringLiteral("yyyy-MM-dd");

namespace {

icu::Locale posixLocale() {
    return icu::Locale("en_US_POSIX");
}

// The user's locale, forced to the Gregorian calendar and Latin digits: a file's dates must read the
// same whatever calendar or numbering the user's locale prefers.
icu::Locale namesLocale(const QLocale& locale) {
    if (locale.language() == QLocale::C)
        return posixLocale();
    icu::Locale result(locale.name().toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    result.setKeywordValue("calendar", "gregorian", status);
    status = U_ZERO_ERROR;
    result.setKeywordValue("numbers", "latn", status);
    return result;
}

// The given zone, else the user's.
QByteArray zoneId(const std::optional<QTimeZone>& zone) {
    return zone && zone->isValid() ? zone->id() : platform::Clock::timeZone().id();
}

icu::TimeZone* makeZone(const QByteArray& zoneName) {
    return icu::TimeZone::createTimeZone(platform::IcuText::toIcu(QString::fromUtf8(zoneName)));
}

std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const QString& pattern, const icu::Locale& locale,
                                                     const QByteArray& zoneName) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatter =
        std::make_unique<icu::SimpleDateFormat>(platform::IcuText::toIcu(pattern), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    auto* calendar = new icu::GregorianCalendar(makeZone(zoneName), locale, status);
    if (U_FAILURE(status)) {
        delete calendar;
        return nullptr;
    }
    // ICU's Gregorian calendar switches to the Julian one before 1582; files use the proleptic
    // Gregorian calendar throughout, as QDate does.
    calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
    formatter->adoptCalendar(calendar);
    formatter->setLenient(false);
    return formatter;
}

QDateTime fromMilliseconds(UDate milliseconds, const std::optional<QTimeZone>& zone) {
    const auto ms = static_cast<qint64>(milliseconds);
    // Without a zone the moment is given in UTC, as the store gives its dates back: a local-time value
    // would make every date of an import consult the system's time zone file under a process-wide lock.
    return zone && zone->isValid() ? QDateTime::fromMSecsSinceEpoch(ms, *zone)
                                   : QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

using Formatters = QHash<QString, std::shared_ptr<icu::SimpleDateFormat>>;

// The formatter of the pattern from the thread's own cache, made on first use; null when ICU cannot
// make it. Formatters are not shared between threads.
icu::SimpleDateFormat* cachedFormatter(Formatters& formatters, const QString& pattern,
                                       const QLocale& userLocale, const QByteArray& zoneName) {
    const bool names = FileDateFormat::hasNames(pattern);
    const QString key =
        pattern + u'\n' + (names ? userLocale.name() : QString()) + u'\n' + QString::fromUtf8(zoneName);
    std::shared_ptr<icu::SimpleDateFormat> formatter = formatters.value(key);
    if (!formatter) {
        formatter = makeFormatter(pattern, names ? namesLocale(userLocale) : posixLocale(), zoneName);
        if (!formatter)
            return nullptr;
        formatters.insert(key, formatter);
    }
    return formatter.get();
}

// The formatters that read dates, one cache per thread. An import tries up to eleven patterns on a date
// cell; making the ICU formatters once per thread keeps that cheap.
Formatters& parseFormatters() {
    thread_local Formatters formatters;
    return formatters;
}

// The moment that the whole source gives with the formatter, read strictly.
std::optional<UDate> parseWith(icu::SimpleDateFormat& formatter, const icu::UnicodeString& source) {
    icu::ParsePosition position(0);
    const UDate parsed = formatter.parse(source, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return std::nullopt;
    return parsed;
}

// The day of a text of exactly the first import pattern's shape in digits ("2020/01/31", nearly every date
// of an export), set in that pattern's calendar: the calendar is what ICU's parse sets the fields in and
// asks the moment of, and parsing the text costs about ten times as much. Nothing when the text has
// another shape or the calendar refuses the day (then the patterns are tried in order, as for any text).
std::optional<UDate> slashedDay(const QString& text, icu::Calendar& calendar) {
    if (text.size() != 10 || text[4] != u'/' || text[7] != u'/')
        return std::nullopt;
    const auto number = [&](qsizetype from, qsizetype to) {
        int value = 0;
        for (qsizetype i = from; i < to; ++i) {
            const char16_t digit = text[i].unicode();
            if (digit < u'0' || digit > u'9')
                return -1;
            value = value * 10 + (digit - u'0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 7);
    const int day = number(8, 10);
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    calendar.clear();
    calendar.set(year, month - 1, day);
    UErrorCode status = U_ZERO_ERROR;
    const UDate moment = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return moment;
}

} // namespace

bool FileDateFormat::hasNames(const QString& pattern) {
    bool inLiteral = false;
    int monthRun = 0;
    for (const QChar c : pattern) {
        if (c == u'\'') {
            inLiteral = !inLiteral;
            monthRun = 0;
            continue;
        }
        if (inLiteral)
            continue;
        if (c == u'E' || c == u'a')
            return true;
        monthRun = (c == u'M' || c == u'L') ? monthRun + 1 : 0;
        if (monthRun >= 3)
            return true;
    }
    return false;
}

QString FileDateFormat::format(const QDateTime& date, const QString& pattern,
                               const std::optional<QTimeZone>& zone) {
    if (!date.isValid())
        return {};
    // An export formats three dates per book; the ICU formatters are made once per thread, as for parse.
    thread_local Formatters formatters;
    icu::SimpleDateFormat* formatter = cachedFormatter(formatters, pattern, QLocale(), zoneId(zone));
    if (!formatter)
        return {};
    icu::UnicodeString out;
    formatter->format(static_cast<UDate>(date.toMSecsSinceEpoch()), out);
    return platform::IcuText::fromIcu(out);
}

std::optional<QDateTime> FileDateFormat::parse(const QString& text, const QString& pattern,
                                               const QLocale& userLocale,
                                               const std::optional<QTimeZone>& zone) {
    if (text.isEmpty())
        return std::nullopt;
    icu::SimpleDateFormat* formatter = cachedFormatter(parseFormatters(), pattern, userLocale, zoneId(zone));
    if (!formatter)
        return std::nullopt;
    const std::optional<UDate> parsed = parseWith(*formatter, platform::IcuText::toIcu(text));
    if (!parsed)
        return std::nullopt;
    return fromMilliseconds(*parsed, zone);
}

std::optional<QDateTime> FileDateFormat::parseImportDate(const QString& text, const QLocale& userLocale,
                                                         const std::optional<QTimeZone>& zone) {
    if (text.isEmpty())
        return std::nullopt;
    // The dates of a file repeat a lot (the same day read and added, the same few years), and a text
    // that matches late costs ICU several tries; what each text gave is kept per thread. It holds the
    // texts of one locale and zone at a time (the zone as resolved now, so a change of the user's zone
    // starts it afresh) and is emptied when full. For that locale and zone it also holds the formatter of
    // each import pattern, found in the thread's cache on first use.
    struct Memo {
        QLocale locale;
        QByteArray zone;
        QHash<QString, std::optional<UDate>> moments;
        QList<icu::SimpleDateFormat*> formatters;
        // A copy of the first pattern's calendar, for the texts of its shape.
        std::unique_ptr<icu::Calendar> slashedDays;
    };
    constexpr qsizetype memoLimit = 1024;
    thread_local Memo memo;
    const QByteArray zoneName = zoneId(zone);
    if (memo.formatters.isEmpty() || memo.zone != zoneName || memo.locale != userLocale) {
        memo.moments.clear();
        memo.zone = zoneName;
        memo.locale = userLocale;
        memo.formatters = QList<icu::SimpleDateFormat*>(importPatterns.size(), nullptr);
        memo.slashedDays.reset();
        // Only the first pattern may answer before the others are tried.
        if (icu::SimpleDateFormat* first =
                importPatterns.front() == u"yyyy/MM/dd"
                    ? cachedFormatter(parseFormatters(), importPatterns.front(), userLocale, zoneName)
                    : nullptr) {
            memo.formatters.front() = first;
            memo.slashedDays.reset(first->getCalendar()->clone());
        }
    }
    auto it = memo.moments.constFind(text);
    if (it == memo.moments.cend()) {
        std::optional<UDate> moment = memo.slashedDays ? slashedDay(text, *memo.slashedDays) : std::nullopt;
        const icu::UnicodeString source = moment ? icu::UnicodeString() : platform::IcuText::toIcu(text);
        for (qsizetype i = 0; i < importPatterns.size() && !moment; ++i) {
            icu::SimpleDateFormat*& formatter = memo.formatters[i];
            if (!formatter)
                formatter = cachedFormatter(parseFormatters(), importPatterns[i], userLocale, zoneName);
            if (formatter)
                moment = parseWith(*formatter, source);
        }
        if (memo.moments.size() >= memoLimit)
            memo.moments.clear();
        // A copy of its own: the memo outlives the text, which may be another's raw characters.
        it = memo.moments.insert(QString(text.constData(), text.size()), moment);
    }
    if (!it.value())
        return std::nullopt;
    return fromMilliseconds(*it.value(), zone);
}

int FileDateFormat::year(const QDateTime& date, const std::optional<QTimeZone>& zone) {
    return date.toTimeZone(zone && zone->isValid() ? *zone : platform::Clock::timeZone()).date().year();
}

} // namespace shelvara

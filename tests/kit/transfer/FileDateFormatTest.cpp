// Dates in files: Gregorian, POSIX digits for numeric patterns, the user's locale only for names.

#include "kit/transfer/FileDateFormat.h"
#include "TestPrinters.h"
#include "kit/transfer/CsvParser.h"
#include "kit/transfer/ImportFieldReader.h"
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

using shelvara::FileDateFormat;
using shelvara::ImportFieldReader;

namespace {

// One hour ahead of UTC in winter and two in summer, so a time read in the wrong zone differs from
// the expected one.
const QTimeZone berlin("Europe/Berlin");
const QLocale english(QLocale::English, QLocale::UnitedStates);

// The time defaults to midnight, which is what a text with only a day must give.
QDateTime berlinTime(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), berlin);
}

} // namespace

TEST(FileDateFormat, ImportPatternsInOrder) {
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // An offset in the text counts: 10:00 +0000 is 11:00 in Berlin, while 10:00 +0100 stays 10:00.
    // A year alone means its first of January, and the two-digit year 20 means 2020. The whole
    // text must fit a pattern, so quotes or trailing words make it fail. 31/01/2020 fails because
    // slashed dates with the year last have the month first.
    const Case cases[] = {
        {"2020/01/31", berlinTime(2020, 1, 31)},
        {"2020-01-31", berlinTime(2020, 1, 31)},
        {"1965", berlinTime(1965, 1, 1)},
        {"2020-01-31T10:00:00+0000", berlinTime(2020, 1, 31, 11)},
        {"31.01.20", berlinTime(2020, 1, 31)},
        {"Fri, 31 Jan 2020 10:00:00 +0100", berlinTime(2020, 1, 31, 10)},
        {"Jan 31, 2020", berlinTime(2020, 1, 31)},
        {"01-31-2020 13:45", berlinTime(2020, 1, 31, 13, 45)},
        {"01/31/2020", berlinTime(2020, 1, 31)},
        {"Friday, Jan 31, 2020", berlinTime(2020, 1, 31)},
        {"2020-01-31 10:00:00 +0000", berlinTime(2020, 1, 31, 11)},
        {"\"2020/01/31\"", std::nullopt},
        {"2020/13/31", std::nullopt},
        {"31/01/2020", std::nullopt},
        {"2020/01/31 trailing", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FileDateFormat::parseImportDate(QString::fromUtf8(c.text), english, berlin), c.expected);
    }
}

TEST(FileDateFormat, SlashedDaysReadAsTheirDashedForm) {
    // Days of the first pattern's shape are read without parsing; the second pattern parses the same day
    // written with dashes, so both must agree: leap days, days the calendar has not, the first years, the
    // Gregorian change, and days whose midnight a zone skips (Santiago moved its clocks at midnight), which
    // neither reads.
    const char* days[] = {"2020/02/29", "2019/02/29", "2020/00/10", "2020/12/32", "2020/13/01", "0000/01/01",
                          "0001/01/01", "1582/10/10", "2022/09/11", "9999/12/31", "2020/01/3x", "2020/1/031"};
    for (const char* zoneName : {"Europe/Berlin", "America/Santiago", "Pacific/Apia", "UTC"}) {
        const QTimeZone zone(zoneName);
        // A name the system's time zone data lacks gives an invalid zone, with which both sides
        // could fail alike and prove nothing.
        ASSERT_TRUE(zone.isValid()) << zoneName;
        // The last two texts are ten characters long like a proper day, but one has a letter among
        // its digits and the other a slash out of place, so checking the length alone is not
        // enough.
        for (const char* day : days) {
            SCOPED_TRACE(std::string(zoneName) + " " + day);
            QString dashed = QString::fromLatin1(day);
            dashed.replace(u'/', u'-');
            // The two readings are compared with each other and not with a fixed date. Where the
            // day does not exist, agreement means that neither gives a value.
            EXPECT_EQ(FileDateFormat::parseImportDate(QString::fromLatin1(day), english, zone),
                      FileDateFormat::parseImportDate(dashed, english, zone));
        }
    }
}

TEST(FileDateFormat, NumericPatternsIgnoreTheUsersCalendarAndDigits) {
    // Thai prefers the Buddhist calendar, Arabic (Egypt) Arabic-Indic digits; neither may change a file.
    for (const QLocale& locale :
         {QLocale(QLocale::Thai, QLocale::Thailand), QLocale(QLocale::Arabic, QLocale::Egypt),
          QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        EXPECT_EQ(FileDateFormat::parseImportDate(QStringLiteral("2020/01/31"), locale, berlin),
                  berlinTime(2020, 1, 31));
    }
}

// Names are read in the given locale only, without falling back to English: "May" fails in German,
// where the month is "Mai".
TEST(FileDateFormat, MonthNamesInTheUsersLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(FileDateFormat::parseImportDate(QStringLiteral("Mai 3, 2020"), german, berlin),
              berlinTime(2020, 5, 3));
    EXPECT_FALSE(FileDateFormat::parseImportDate(QStringLiteral("May 3, 2020"), german, berlin).has_value());
    EXPECT_EQ(FileDateFormat::parseImportDate(QStringLiteral("May 3, 2020"), english, berlin),
              berlinTime(2020, 5, 3));
}

TEST(FileDateFormat, ExportFormatIsGregorianIsoDayInTheZone) {
    // 23:30 UTC is already the next day in Berlin.
    const QDateTime late(QDate(2020, 1, 31), QTime(23, 30), QTimeZone::utc());
    EXPECT_EQ(FileDateFormat::format(late, FileDateFormat::exportPattern, berlin),
              QStringLiteral("2020-02-01"));
    // The year is filled up to four digits, so 987 becomes 0987.
    EXPECT_EQ(FileDateFormat::format(berlinTime(987, 6, 5), FileDateFormat::exportPattern, berlin),
              QStringLiteral("0987-06-05"));
    // An invalid date gives an empty text, not a made-up day.
    EXPECT_EQ(FileDateFormat::format(QDateTime(), FileDateFormat::exportPattern, berlin), QString());
    EXPECT_EQ(FileDateFormat::year(late, berlin), 2020);
    // 23:30 UTC on the last day of the year is 00:30 on 1 January in Berlin, so the year must be
    // taken after the change of zone.
    EXPECT_EQ(FileDateFormat::year(QDateTime(QDate(2020, 12, 31), QTime(23, 30), QTimeZone::utc()), berlin),
              2021);
}

TEST(FileDateFormat, TheUsersZoneByDefault) {
    const QTimeZone tokyo("Asia/Tokyo");
    // Sets the user's zone for as long as this object lives, so it must stay in scope until the
    // last check.
    platform::Clock::Scope zone({}, tokyo);
    const auto parsed = FileDateFormat::parseImportDate(QStringLiteral("2020/01/31"));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, QDateTime(QDate(2020, 1, 31), QTime(0, 0), tokyo));
    EXPECT_EQ(FileDateFormat::format(*parsed, FileDateFormat::exportPattern), QStringLiteral("2020-01-31"));
    // 23:30 UTC is 08:30 of the next day in Tokyo, which already lies in 2021.
    EXPECT_EQ(FileDateFormat::year(QDateTime(QDate(2020, 12, 31), QTime(23, 30), QTimeZone::utc())), 2021);
}

// Each thread remembers what a text gave, as files repeat their dates; what it remembers must never
// answer for another zone, locale or user's zone, and a result comes in the zone that was asked for.
TEST(FileDateFormat, RememberedDatesFollowZoneAndLocale) {
    const QTimeZone tokyo("Asia/Tokyo");
    const QLocale german(QLocale::German, QLocale::Germany);
    // The answer to compare with: the patterns are tried one by one in their order through
    // parse(), and the first that reads the text wins. parseImportDate() must give the same,
    // whatever it was asked before.
    const auto freshParse = [](const QString& text, const QLocale& locale,
                               const std::optional<QTimeZone>& zone) -> std::optional<QDateTime> {
        for (const QString& pattern : FileDateFormat::importPatterns) {
            if (auto date = FileDateFormat::parse(text, pattern, locale, zone))
                return date;
        }
        return std::nullopt;
    };
    // Chosen so that the settings disagree. "Mai" and "May" each read in one of the two locales
    // only, and 02:30 on 28 March 2021 falls in the hour that Berlin skips but Tokyo has.
    // "2020/13/31" reads in none, so a remembered failure is checked too.
    const char* const texts[] = {"2020/01/31",       "1965",       "Mai 3, 2020", "May 3, 2020", "31.01.20",
                                 "03-28-2021 02:30", "2020/13/31", "0099"};
    // Without a zone, the user's zone decides.
    struct Setting {
        const char* name;
        QLocale locale;
        std::optional<QTimeZone> zone;
        QTimeZone usersZone;
    };
    // Where a zone is given, the user's zone is the other city, so mixing up the two moves the
    // result by hours. The last three give no zone and change first the user's zone and then the
    // locale, while the texts stay the same.
    const Setting settings[] = {
        {"berlin", english, berlin, tokyo},
        {"tokyo", english, tokyo, berlin},
        {"german", german, berlin, tokyo},
        {"usersBerlin", english, std::nullopt, berlin},
        {"usersTokyo", english, std::nullopt, tokyo},
        {"usersTokyoGerman", german, std::nullopt, tokyo},
    };
    // Twice over, so that the second round reads what the first left behind.
    for (int round = 0; round < 2; ++round) {
        for (const Setting& setting : settings) {
            // Made anew for each setting and ended with it, so the user's zone changes within one
            // thread while its remembered dates stay.
            platform::Clock::Scope users({}, setting.usersZone);
            for (const char* text : texts) {
                SCOPED_TRACE(testing::Message() << round << ' ' << setting.name << ' ' << text);
                const QString value = QString::fromUtf8(text);
                const auto expected = freshParse(value, setting.locale, setting.zone);
                const auto parsed = FileDateFormat::parseImportDate(value, setting.locale, setting.zone);
                ASSERT_EQ(parsed.has_value(), expected.has_value());
                if (expected) {
                    // QDateTime's own comparison looks only at the instant. The two checks below
                    // it are what catch a result that is right in time but comes in another zone.
                    EXPECT_EQ(parsed->toMSecsSinceEpoch(), expected->toMSecsSinceEpoch());
                    EXPECT_EQ(parsed->timeSpec(), expected->timeSpec());
                    EXPECT_EQ(parsed->timeZone(), expected->timeZone());
                }
            }
        }
    }
}

// More distinct texts than a thread keeps: each still reads right, before and after it forgets some.
TEST(FileDateFormat, ManyDistinctDates) {
    const QDate first(1990, 1, 1);
    for (int round = 0; round < 2; ++round) {
        // The first round asks for 5,000 different days in a row. The second asks again for every
        // 97th of them, 52 in all, from the oldest to the newest.
        for (int day = 0; day < 5000; day += round == 0 ? 1 : 97) {
            const QDate date = first.addDays(day);
            const QString text = date.toString(u"yyyy/MM/dd");
            SCOPED_TRACE(text.toStdString());
            // An assertion, so that a fault ends the test at the first wrong day and does not
            // report thousands.
            ASSERT_EQ(FileDateFormat::parseImportDate(text, english, berlin),
                      berlinTime(date.year(), date.month(), date.day()));
        }
    }
}

// Cells reach the reader as the CSV parser cut them, so blanks around a date are common and must
// not lose it. Quotes are not removed here, and a date still inside them is not read.
TEST(DateReader, TrimsBlanksButNotQuotes) {
    const std::optional<QString> column = QStringLiteral("Date Read");
    EXPECT_EQ(ImportFieldReader::date({{*column, QStringLiteral(" 2020/01/31\t")}}, column, english, berlin),
              berlinTime(2020, 1, 31));
    EXPECT_FALSE(
        ImportFieldReader::date({{*column, QStringLiteral("\"2020/01/31\"")}}, column, english, berlin));
    // A row has no key for a cell that is missing or blank, and that gives no date.
    EXPECT_FALSE(ImportFieldReader::date({}, column, english, berlin).has_value());
    // The text "2020" would read as 1 January 2020, so the empty result comes from the column not
    // being chosen.
    EXPECT_FALSE(ImportFieldReader::date({{*column, QStringLiteral("2020")}}, std::nullopt, english, berlin));
}

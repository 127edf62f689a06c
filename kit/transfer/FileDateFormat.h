#pragma once
// Dates as files carry them: always the Gregorian calendar; numeric patterns with the POSIX locale so
// the user's locale cannot change digits or calendars; patterns with month or day names in the user's
// locale. Texts are read and written in the user's time zone (platform::Clock) unless a zone is given; a
// date read without a zone comes back as a UTC moment, as the store gives dates back.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace shelvara {

class FileDateFormat {
public:
    // The import's date patterns, in the order in which they are tried.
    static const QStringList importPatterns;
    // The pattern of the dates that the CSV export writes.
    static const QString exportPattern;

    // True when the pattern has month or day names (MMM, MMMM, E...) outside quoted literals.
    static bool hasNames(const QString& pattern);
    // The date formatted with the pattern (an empty text for an invalid date).
    static QString format(const QDateTime& date, const QString& pattern,
                          const std::optional<QTimeZone>& zone = std::nullopt);
    // The date that the whole text gives with the pattern, read strictly; nothing otherwise.
    static std::optional<QDateTime> parse(const QString& text, const QString& pattern,
                                          const QLocale& userLocale = QLocale(),
                                          const std::optional<QTimeZone>& zone = std::nullopt);
    // The first of the import patterns that reads the text.
    static std::optional<QDateTime> parseImportDate(const QString& text,
                                                    const QLocale& userLocale = QLocale(),
                                                    const std::optional<QTimeZone>& zone = std::nullopt);
    // The Gregorian year of the date in the time zone.
    static int year(const QDateTime& date, const std::optional<QTimeZone>& zone = std::nullopt);
};

} // namespace shelvara

#include "kit/persistence/BookStatisticsQuery.h"

#include "kit/persistence/CDBook.h"
#include "platform/store/ManagedObjectContext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <limits>

namespace shelvara {

namespace {

QByteArray literal(const QString& raw) {
    // Raw values of the model's enumerations: plain words without quotes.
    return '\'' + raw.toLatin1() + '\'';
}

// The read status as CDBook::bookReadStatus gives it: the stored text when it names a status (a text or
// the bytes of one, as the stored book decodes them), else read when the legacy flag is a non-zero integer,
// else to read.
QByteArray statusExpression() {
    const QByteArray toRead = literal(rawValue(ReadStatus::toRead));
    const QByteArray reading = literal(rawValue(ReadStatus::reading));
    const QByteArray read = literal(rawValue(ReadStatus::read));
    return "(CASE WHEN typeof(t0.\"readStatus\") IN ('text', 'blob') AND CAST(t0.\"readStatus\" AS TEXT) IN "
           "(" +
           toRead + ", " + reading + ", " + read +
           ") THEN CAST(t0.\"readStatus\" AS TEXT) WHEN typeof(t0.\"read\") = 'integer' AND t0.\"read\" != 0 "
           "THEN " +
           read + " ELSE " + toRead + " END)";
}

// The end date as the stored book decodes it: an integer is the moment, any other stored value the epoch.
const QByteArray endExpression =
    "(CASE typeof(t0.\"endReadingDate\") WHEN 'integer' THEN t0.\"endReadingDate\" "
    "WHEN 'null' THEN NULL ELSE 0 END)";

qint64 integerOf(const platform::SqlValue& value) {
    if (const auto* integer = std::get_if<qint64>(&value))
        return *integer;
    return 0;
}

// The start of the day in milliseconds since the epoch as a clock that is `offset` seconds ahead of UTC
// shows it; none beyond the range of the milliseconds.
std::optional<qint64> startOfDay(const QDate& day, int offset) {
    constexpr qint64 unixEpochDay = 2440588; // the Julian day of 1970-01-01
    constexpr qint64 msPerDay = 86400000;
    const qint64 days = day.toJulianDay() - unixEpochDay;
    if (days > std::numeric_limits<qint64>::max() / msPerDay - 1 ||
        days < std::numeric_limits<qint64>::min() / msPerDay + 1)
        return std::nullopt;
    return days * msPerDay - qint64(offset) * 1000;
}

} // namespace

platform::Result<StatisticsTally> BookStatisticsQuery::count(platform::ManagedObjectContext& context,
                                                             const QTimeZone& timeZone,
                                                             const std::vector<qint64>& apart) {
    // The books of the library and the wishlist: the state exactly as the lists' predicates test it.
    platform::FetchRequest listed(CDBook::entityName);
    listed.sqlConditions.push_back(platform::SqlTerm{
        "t0.\"state\" IN (?, ?)", {rawValue(BookState::library), rawValue(BookState::wishlist)}});
    if (!apart.empty())
        listed.sqlConditions.push_back(keysCondition(apart, false));
    const QByteArray status = statusExpression();
    const QByteArray read = literal(rawValue(ReadStatus::read));
    auto counts = context.aggregate(listed, {"count(*), total(t0.\"state\" = ?), total(" + status + " = " +
                                                 literal(rawValue(ReadStatus::reading)) + "), total(" +
                                                 status + " = " + read + ")",
                                             {rawValue(BookState::library)}});
    if (!counts)
        return platform::fail(counts.error());
    StatisticsTally tally;
    if (!counts->empty() && counts->front().size() == 4) {
        const auto& row = counts->front();
        const auto number = [](const platform::SqlValue& value) {
            if (const auto* real = std::get_if<double>(&value))
                return qsizetype(*real);
            return qsizetype(integerOf(value));
        };
        const qsizetype all = number(row[0]);
        tally.library = number(row[1]);
        tally.wishlist = all - tally.library;
        tally.reading = number(row[2]);
        tally.read = number(row[3]);
        tally.toRead = all - tally.reading - tally.read;
    }
    // The read books with an end date, by the moment they were finished.
    platform::FetchRequest finished = listed;
    finished.sqlConditions.push_back(platform::SqlTerm{status + " = " + read, {}});
    finished.sqlConditions.push_back(platform::SqlTerm{endExpression + " IS NOT NULL", {}});
    auto ends = context.aggregate(finished, {endExpression + ", count(*)", {}}, "1");
    if (!ends)
        return platform::fail(ends.error());
    std::vector<Moment> moments;
    moments.reserve(ends->size());
    for (const auto& row : *ends)
        if (row.size() == 2)
            moments.emplace_back(integerOf(row[0]), qsizetype(integerOf(row[1])));
    addFinished(tally, moments, timeZone);
    return tally;
}

platform::SqlTerm BookStatisticsQuery::keysCondition(const std::vector<qint64>& keys, bool among) {
    QJsonArray list;
    for (qint64 key : keys)
        list.append(key);
    return {QByteArray("t0.Z_PK ") + (among ? "IN" : "NOT IN") + " (SELECT value FROM json_each(?))",
            {QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}};
}

void BookStatisticsQuery::addFinished(StatisticsTally& tally, const std::vector<Moment>& moments,
                                      const QTimeZone& timeZone) {
    // The moments before `runEnd` fall in the month of `runDay`: the zone keeps one offset from UTC until
    // then, and the month does not end before.
    bool inRun = false;
    qint64 runEnd = 0;
    QDate runDay;
    for (const auto& [moment, books] : moments) {
        if (inRun && moment < runEnd) {
            tally.addFinished(runDay, books);
            continue;
        }
        inRun = false;
        // As StatisticsTally::count reads a stored end date.
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(moment, QTimeZone::utc());
        const QDateTime local = utc.toTimeZone(timeZone);
        const QDate day = local.date();
        tally.addFinished(day, books);
        if (!day.isValid())
            continue;
        const QDate nextMonth = QDate(day.year(), day.month(), 1).addMonths(1);
        if (!nextMonth.isValid())
            continue;
        std::optional<qint64> end = startOfDay(nextMonth, local.offsetFromUtc());
        if (!end || *end <= moment)
            continue;
        if (timeZone.hasTransitions()) {
            const QTimeZone::OffsetData transition = timeZone.nextTransition(utc);
            if (transition.atUtc.isValid())
                end = std::min(*end, transition.atUtc.toMSecsSinceEpoch());
        }
        if (*end <= moment)
            continue;
        // The run holds only when the zone agrees at its last moment (else every moment is asked on its own).
        const QDateTime last =
            QDateTime::fromMSecsSinceEpoch(*end - 1, QTimeZone::utc()).toTimeZone(timeZone);
        if (last.offsetFromUtc() != local.offsetFromUtc() || last.date().year() != day.year() ||
            last.date().month() != day.month())
            continue;
        inRun = true;
        runEnd = *end;
        runDay = day;
    }
}

} // namespace shelvara

#pragma once
// The one source of the current moment and of the user's time zone. Everything that stamps or compares
// times (creation and change dates, history rows, "today", first start) asks here and never reads the
// system clock or zone itself, so that tests can pin both down with a Clock::Scope.

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <functional>
#include <optional>

namespace platform {

class Clock {
public:
    using Source = std::function<QDateTime()>;

    // The current moment, in UTC.
    static QDateTime now();
    // The user's time zone: the system's, unless a scope set another.
    static QTimeZone timeZone();
    // The calendar day of the current moment in the user's time zone.
    static QDate today();
    // The calendar day of the moment in the user's time zone (an invalid date for an invalid moment).
    static QDate day(const QDateTime& moment);

    // Replaces the source of the current moment, the time zone or both while it lives (for tests; any
    // thread then sees them), and puts back what was there before when it ends. Scopes nest.
    class Scope {
    public:
        explicit Scope(Source source, std::optional<QTimeZone> timeZone = std::nullopt);
        // A clock that stands still at the moment.
        static Scope fixed(const QDateTime& moment, std::optional<QTimeZone> timeZone = std::nullopt);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Source m_previousSource;
        std::optional<QTimeZone> m_previousZone;
    };
};

} // namespace platform

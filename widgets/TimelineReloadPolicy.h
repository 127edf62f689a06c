#pragma once
// When a timeline asks for its successor: never (only a reload of all timelines replaces it), or once a
// moment has passed.

#include <QDateTime>
#include <optional>

namespace shelvara {

class TimelineReloadPolicy {
public:
    static TimelineReloadPolicy never() { return TimelineReloadPolicy(std::nullopt); }
    static TimelineReloadPolicy after(const QDateTime& date) { return TimelineReloadPolicy(date); }

    // The moment after which a new timeline is due; nullopt for never.
    const std::optional<QDateTime>& reloadDate() const { return m_date; }
    // Whether a new timeline is due at that moment (never for the policy never).
    bool isDue(const QDateTime& now) const { return m_date && now >= *m_date; }

    bool operator==(const TimelineReloadPolicy&) const = default;

private:
    explicit TimelineReloadPolicy(std::optional<QDateTime> date) : m_date(std::move(date)) {}
    std::optional<QDateTime> m_date;
};

} // namespace shelvara

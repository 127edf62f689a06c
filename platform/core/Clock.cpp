/*
 * Gives the current time, zone and calendar day from the system, or from replacements that a Scope
 * installs for the whole process. Scopes nest by saving what they replace and putting it back, so
 * they must end in reverse order of their creation.
 */
#include "platform/core/Clock.h"

#include <atomic>
#include <mutex>

namespace platform {

namespace {

// Set only while a scope replaces something; the common case reads the system without taking the lock.
std::atomic<bool> replaced{false};
std::mutex lock;
Clock::Source source;
std::optional<QTimeZone> zone;

} // namespace

QDateTime Clock::now() {
    if (replaced.load(std::memory_order_acquire)) {
        Source current;
        {
            // The source is copied under the lock but called after its release, so a source that
            // itself asks the Clock does not deadlock.
            std::lock_guard guard(lock);
            current = source;
        }
        if (current)
            return current().toUTC();
    }
    return QDateTime::currentDateTimeUtc();
}

QTimeZone Clock::timeZone() {
    if (replaced.load(std::memory_order_acquire)) {
        std::lock_guard guard(lock);
        if (zone)
            return *zone;
    }
    // The system's zone is looked up once: the lookup reads the zone files.
    static const QTimeZone system = QTimeZone::systemTimeZone();
    return system;
}

QDate Clock::today() {
    return day(now());
}

QDate Clock::day(const QDateTime& moment) {
    if (!moment.isValid())
        return {};
    // The day depends on the zone: 23:30 UTC on the 1st is already the 2nd at UTC+1.
    return moment.toTimeZone(timeZone()).date();
}

Clock::Scope::Scope(Source newSource, std::optional<QTimeZone> newZone) {
    std::lock_guard guard(lock);
    m_previousSource = source;
    m_previousZone = zone;
    // An empty source keeps the enclosing scope's, so a scope can replace the zone alone.
    if (newSource)
        source = std::move(newSource);
    if (newZone && newZone->isValid())
        zone = std::move(newZone);
    replaced.store(source || zone, std::memory_order_release);
}

Clock::Scope Clock::Scope::fixed(const QDateTime& moment, std::optional<QTimeZone> timeZone) {
    return Scope([moment] { return moment; }, std::move(timeZone));
}

Clock::Scope::~Scope() {
    std::lock_guard guard(lock);
    source = std::move(m_previousSource);
    zone = std::move(m_previousZone);
    // Stays true while an enclosing scope still replaces something.
    replaced.store(source || zone, std::memory_order_release);
}

} // namespace platform

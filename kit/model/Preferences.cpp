/*
 * Reads and writes typed settings in a key-value store that the object points to but does not own.
 * Nothing is cached here, so each getter asks the store again. The layouts of all list kinds go
 * through one pair of helpers that take a key name, and the sort rules through another; layoutKey
 * and sortKey pick that name from the list type.
 */
#include "kit/model/Preferences.h"

#include "platform/core/UserDefaults.h"

#include <cmath>

namespace shelvara {

namespace {

QString key(QLatin1String name) {
    return QString(name);
}

} // namespace

Preferences::Preferences() : m_store(&platform::UserDefaults::standard()) {}

Preferences::Preferences(platform::UserDefaults& store) : m_store(&store) {}

bool Preferences::hapticFeedbackEnabled() const {
    return m_store->boolean(key(hapticFeedbackEnabledKey)).value_or(true);
}

void Preferences::setHapticFeedbackEnabled(bool enabled) {
    m_store->set(key(hapticFeedbackEnabledKey), enabled);
}

qint64 Preferences::addedBooksCount() const {
    // Integer reading in the manner of preference stores: numbers, Booleans and numeric texts convert,
    // anything else reads as 0.
    const auto value = m_store->object(key(addedBooksCountKey));
    if (!value)
        return 0;
    switch (value->metaType().id()) {
    case QMetaType::Bool:
        return value->toBool() ? 1 : 0;
    case QMetaType::Double: {
        const double number = value->toDouble();
        // 9.2e18 lies just below 2^63 (about 9.223e18), so the cast below stays within qint64;
        // casting NaN or a number out of range would be undefined. The cast drops the fraction:
        // 12.9 gives 12 and -3.7 gives -3.
        if (!std::isfinite(number) || std::abs(number) >= 9.2e18)
            return 0;
        return static_cast<qint64>(number);
    }
    case QMetaType::QString: {
        bool ok = false;
        // The whole trimmed text must be a decimal integer: ' 42 ' gives 42, while '4.5', the
        // empty text and a number beyond qint64 clear ok and give 0.
        const qint64 number = value->toString().trimmed().toLongLong(&ok);
        return ok ? number : 0;
    }
    default:
        return m_store->integer(key(addedBooksCountKey)).value_or(0);
    }
}

void Preferences::setAddedBooksCount(qint64 count) {
    m_store->set(key(addedBooksCountKey), count);
}

bool Preferences::isFirstLaunch() const {
    return m_store->boolean(key(isFirstLaunchKey)).value_or(true);
}

void Preferences::setIsFirstLaunch(bool firstLaunch) {
    m_store->set(key(isFirstLaunchKey), firstLaunch);
}

std::optional<QDateTime> Preferences::firstAppStart() const {
    return m_store->date(key(firstAppStartKey));
}

void Preferences::setFirstAppStart(const std::optional<QDateTime>& date) {
    // An invalid date counts as absent, so it removes the key instead of being stored.
    if (date && date->isValid())
        m_store->set(key(firstAppStartKey), *date);
    else
        m_store->remove(key(firstAppStartKey));
}

QLatin1String Preferences::layoutKey(const BookListType& listType) {
    switch (listType.kind()) {
    case BookListType::Kind::library:
        return libraryLayoutKey;
    case BookListType::Kind::wishlist:
        return wishListLayoutKey;
    case BookListType::Kind::toRead:
        return toReadLayoutKey;
    case BookListType::Kind::reading:
        return readingLayoutKey;
    case BookListType::Kind::read:
        return readLayoutKey;
    case BookListType::Kind::series:
        return seriesLayoutKey;
    case BookListType::Kind::tag:
        return tagLayoutKey;
    }
    // Reached only when kind() matches none of the cases. With no default label, a compiler can
    // warn when a new kind lacks its case.
    return libraryLayoutKey;
}

QLatin1String Preferences::sortKey(const BookListType& listType) {
    switch (listType.kind()) {
    case BookListType::Kind::library:
        return librarySortKey;
    case BookListType::Kind::wishlist:
        return wishlistSortKey;
    case BookListType::Kind::toRead:
        return toReadSortKey;
    case BookListType::Kind::reading:
        return readingSortKey;
    case BookListType::Kind::read:
        return readSortKey;
    case BookListType::Kind::series:
        return seriesSortKey;
    case BookListType::Kind::tag:
        return tagSortKey;
    }
    return librarySortKey;
}

BookCell Preferences::layout(QLatin1String name) const {
    const auto raw = m_store->integer(key(name));
    if (!raw)
        return BookCell::standard;
    // The second fallback: an integer is stored, but bookCellFromRawValue has no cell for it.
    return bookCellFromRawValue(*raw).value_or(BookCell::standard);
}

void Preferences::setLayout(QLatin1String name, BookCell cell) {
    m_store->set(key(name), rawValue(cell));
}

QList<Sort> Preferences::sortRules(QLatin1String name) const {
    const auto data = m_store->data(key(name));
    if (data) {
        // Data that does not decode falls through to the default rule; a list that decodes is
        // returned as it is, with no check for emptiness.
        auto rules = Sort::decode(*data);
        if (rules)
            return *rules;
    }
    return {Sort()};
}

void Preferences::setSortRules(QLatin1String name, const QList<Sort>& rules) {
    m_store->set(key(name), Sort::encode(rules));
}

} // namespace shelvara

/*
 * Turns a notification case into its text with rawValue, which registering, posting and parsing
 * all go through, so they agree on one string.
 */
#include "kit/persistence/NotificationCenterName.h"

namespace shelvara {

// The argument is ignored because the enum has one case; a second case needs its own text here, or
// both would be posted and observed under one name.
QString rawValue(NotificationCenterName) {
    return QStringLiteral("com.quandrel.library.notificationcenter.booksdidupdate");
}

std::optional<NotificationCenterName> notificationCenterNameFromRawValue(const QString& raw) {
    // Compared with rawValue's result, not a second literal, so changing the text keeps both
    // directions in step.
    if (raw == rawValue(NotificationCenterName::booksDidUpdate))
        return NotificationCenterName::booksDidUpdate;
    return std::nullopt;
}

void addObserver(platform::NotificationCenter& center, NotificationCenterName name,
                 const std::shared_ptr<const void>& observer, platform::NotificationCenter::Handler handler,
                 const void* sender) {
    center.addObserver(observer, rawValue(name), sender, std::move(handler));
}

platform::NotificationCenter::Token addObserver(platform::NotificationCenter& center,
                                                NotificationCenterName name,
                                                platform::NotificationCenter::Handler handler,
                                                const void* sender) {
    return center.addObserver(rawValue(name), sender, std::move(handler));
}

void postNotification(platform::NotificationCenter& center, NotificationCenterName name) {
    center.post(rawValue(name));
}

} // namespace shelvara

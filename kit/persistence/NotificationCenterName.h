#pragma once
// The names of the kit's in-process notifications, and the operations to observe and post them on a
// notification centre.

#include "platform/core/NotificationCenter.h"

#include <QString>
#include <memory>
#include <optional>

namespace shelvara {

enum class NotificationCenterName {
    booksDidUpdate, // "com.quandrel.library.notificationcenter.booksdidupdate"
};

QString rawValue(NotificationCenterName name);
// The case whose raw value is exactly the text; nullopt for any other text.
std::optional<NotificationCenterName> notificationCenterNameFromRawValue(const QString& raw);

// Registers the handler for the name, tied to the observer's lifetime (sender: any, or the given one).
void addObserver(platform::NotificationCenter& center, NotificationCenterName name,
                 const std::shared_ptr<const void>& observer, platform::NotificationCenter::Handler handler,
                 const void* sender = nullptr);
// The same, for as long as the returned token is kept.
[[nodiscard]] platform::NotificationCenter::Token addObserver(platform::NotificationCenter& center,
                                                              NotificationCenterName name,
                                                              platform::NotificationCenter::Handler handler,
                                                              const void* sender = nullptr);
// Posts the name without sender and user info; observers run on the calling thread before it returns.
void postNotification(platform::NotificationCenter& center, NotificationCenterName name);

} // namespace shelvara

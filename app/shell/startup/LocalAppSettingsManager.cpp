/*
 * Passes each read and write of a list's layout and sort rules to a Preferences object made for
 * that one call over the same UserDefaults, so no setting is cached in this class.
 */
#include "app/shell/startup/LocalAppSettingsManager.h"

#include "kit/model/Preferences.h"
#include "platform/core/UserDefaults.h"

namespace shelvara {

LocalAppSettingsManager::LocalAppSettingsManager() : m_userDefaults(&platform::UserDefaults::standard()) {}

// Only the address is kept, so the given store must outlive this object.
LocalAppSettingsManager::LocalAppSettingsManager(platform::UserDefaults& userDefaults)
    : m_userDefaults(&userDefaults) {}

BookCell LocalAppSettingsManager::cellLayout(const BookListType& listType) const {
    return Preferences(*m_userDefaults).layout(listType);
}

void LocalAppSettingsManager::setCellLayout(BookCell layout, const BookListType& listType) {
    Preferences(*m_userDefaults).setLayout(listType, layout);
}

QList<Sort> LocalAppSettingsManager::sort(const BookListType& listType) const {
    return Preferences(*m_userDefaults).sort(listType);
}

void LocalAppSettingsManager::setSort(const QList<Sort>& rules, const BookListType& listType) {
    Preferences(*m_userDefaults).setSort(listType, rules);
}

} // namespace shelvara

#pragma once
// The list layout and sort preferences kept in a program's preference store (the standard one of the
// running program unless another is given).

#include "app/shell/startup/AppSettingsManager.h"

namespace platform {
class UserDefaults;
}

namespace shelvara {

class LocalAppSettingsManager : public AppSettingsManager {
public:
    LocalAppSettingsManager();
    explicit LocalAppSettingsManager(platform::UserDefaults& userDefaults);

    BookCell cellLayout(const BookListType& listType) const override;
    void setCellLayout(BookCell layout, const BookListType& listType) override;
    QList<Sort> sort(const BookListType& listType) const override;
    void setSort(const QList<Sort>& rules, const BookListType& listType) override;

    platform::UserDefaults& userDefaults() const { return *m_userDefaults; }

private:
    platform::UserDefaults* m_userDefaults;
};

} // namespace shelvara

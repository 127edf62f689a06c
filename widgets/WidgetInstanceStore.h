#pragma once
// The widgets the user placed, kept in the program's own preferences under
// "com.quandrel.shelvara.widgetinstanceskey". Before anything is stored, the board holds one widget of
// each kind and size: progress small and medium, quote medium and large.

#include "widgets/WidgetInstance.h"
#include "widgets/Widgets.h"

#include <QLatin1String>
#include <QList>

namespace platform {
class UserDefaults;
}

namespace shelvara {

class WidgetInstanceStore {
public:
    static constexpr QLatin1String instancesKey{"com.quandrel.shelvara.widgetinstanceskey"};

    explicit WidgetInstanceStore(platform::UserDefaults& userDefaults);

    // The stored widgets of known kinds in sizes their kind comes in; a stored entry that is damaged, of
    // another kind or size, or a repeated identifier is left out with a warning (and stays stored until
    // the next save). The defaults when nothing is stored.
    QList<WidgetInstance> load(const Widgets& widgets) const;
    void save(const QList<WidgetInstance>& instances);
    static QList<WidgetInstance> defaults();

private:
    platform::UserDefaults& m_userDefaults;
};

} // namespace shelvara

#pragma once
// The application icon on the desktop: the chosen icon is kept in the preferences, shown as the icon of the
// application and its windows, and, where the program is installed with a desktop entry, written into a
// copy of that entry in the user's own applications folder, so that launchers show it too. Choosing the
// primary icon again removes that copy. Main thread only.

#include "app/settings/AlternateIconHost.h"

#include <QIcon>
#include <QLatin1String>
#include <memory>

namespace platform {
class UserDefaults;
}

namespace shelvara {

class WindowIconHost : public AlternateIconHost {
public:
    static constexpr QLatin1String alternateIconNameKey{"com.quandrel.shelvara.alternateiconnamekey"};

    // Where the desktop entry is read and written.
    struct DesktopEntryPaths {
        // The installed "shelvara.desktop"; empty when the program is not installed.
        QString installedEntry;
        // The user's copy, which takes precedence over the installed one.
        QString userEntry;
        // Where the chosen picture is written for the copy to point at.
        QString iconFolder;

        // The desktop's: the entry found in the data folders, the user's applications folder.
        static DesktopEntryPaths standard();
    };

    // entryPaths: the desktop's unless given.
    explicit WindowIconHost(platform::UserDefaults& defaults,
                            std::optional<DesktopEntryPaths> entryPaths = std::nullopt);

    // The program's, over its standard preferences.
    static std::shared_ptr<WindowIconHost> shared();

    bool supportsAlternateIcons() const override { return true; }
    std::optional<QString> alternateIconName() const override;
    // An unknown name fails and changes nothing. The completion runs before this returns.
    void setAlternateIconName(const std::optional<QString>& name, Completion completion) override;

    // The icon of the stored choice; the primary one when none, or one this build does not know, is stored.
    QIcon currentIcon() const;
    // Gives the application and its open windows the stored choice's icon.
    void applyStoredIcon() const;

private:
    void updateDesktopEntry(const std::optional<QString>& name) const;

    platform::UserDefaults* m_defaults;
    std::optional<DesktopEntryPaths> m_entryPaths;
};

} // namespace shelvara

#pragma once
// The settings flow: a split view with the settings list in its left column and, in its right column, the
// screen behind the chosen row (the about screen, the icon list, a manager) or a child flow (the import,
// the lending), one at a time. It sends the feedback mail, opens the outside links and saves exports where
// the user chooses. Presented as a sheet it has a close button and ends when closed; as a tab it stays.

#include "app/settings/Setting.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/startup/AppLinks.h"

#include <memory>

namespace platform {
class SplitViewController;
class UserDefaults;
} // namespace platform

namespace shelvara {

class AlternateIconHost;
class RepositoryFactory;
class SettingsViewController;

class SettingCoordinator : public BaseCoordinator, public Setting {
public:
    // What the right column shows.
    enum class Detail { none, about, icons, tags, series, authors, categories, import, lending };

    // userDefaults: where the settings keep the haptic preference (the program's standard preferences
    // when null); iconHost: the application icon (the desktop's when null).
    SettingCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                       std::shared_ptr<RepositoryFactory> repositoryFactory, bool showDismiss, AppLinks links,
                       platform::UserDefaults* userDefaults = nullptr,
                       std::shared_ptr<AlternateIconHost> iconHost = nullptr);
    ~SettingCoordinator() override;

    std::shared_ptr<platform::SplitViewController> splitViewController() const {
        return m_splitViewController;
    }
    std::shared_ptr<platform::ViewController> flowViewController() const override;
    std::shared_ptr<SettingsViewController> settingsScreen() const { return m_settingsScreen.lock(); }
    bool showDismiss() const { return m_showDismiss; }
    const AppLinks& links() const { return m_links; }
    Detail shownDetail() const { return m_detail; }
    // The controller in the right column, and the screen at the root of it when it is a navigation stack.
    std::shared_ptr<platform::ViewController> detailViewController() const;
    std::shared_ptr<platform::ViewController> detailScreen() const;

    void start() override;
    // A child flow that ended leaves the right column to the placeholder.
    void childDidFinish(const std::shared_ptr<Coordinator>& child) override;
    // The parent closed the settings: the child flows end and the split view lets go of its columns.
    void flowDidEnd() override;

    // Setting
    void showAbout() override;
    void showIconSelection() override;
    void showTags(bool selectable) override;
    void showSeries(bool selectable) override;
    void showAuthors(bool selectable) override;
    void showCategories(bool selectable) override;
    void showImport() override;
    void showLending() override;
    bool sendMail(const QString& subject, const QString& recipient) override;
    bool sendGmail(const QString& subject, const QString& recipient) override;
    bool sendSpark(const QString& subject, const QString& recipient) override;
    void openReddit() override;
    void openTwitter() override;
    void openFacebook() override;
    void openWebsite() override;
    void presentExportPicker(const QUrl& url, ExportCompletion completion) override;
    void closeSettings() override;

    // What a manager does when it gives up: the top of the settings list's stack goes.
    void finish();

private:
    bool isShowing(Detail detail) const;
    void finishAllChildren();
    void showDetailScreen(Detail detail, const std::shared_ptr<platform::ViewController>& screen);
    void setDetail(Detail detail, const std::shared_ptr<platform::ViewController>& controller);
    void showManager(Detail detail, int kind, bool selectable);
    void startChild(Detail detail, const std::shared_ptr<Coordinator>& child);
    static void open(const std::optional<QUrl>& url);

    std::shared_ptr<platform::SplitViewController> m_splitViewController;
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    bool m_showDismiss;
    AppLinks m_links;
    platform::UserDefaults* m_userDefaults;
    std::shared_ptr<AlternateIconHost> m_iconHost;
    std::shared_ptr<platform::ViewController> m_placeholder;
    std::weak_ptr<SettingsViewController> m_settingsScreen;
    Detail m_detail = Detail::none;
    std::weak_ptr<platform::ViewController> m_detailController;
    bool m_replacingDetail = false;
};

} // namespace shelvara

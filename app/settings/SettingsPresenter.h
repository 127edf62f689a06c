#pragma once
// The logic of the settings list: which rows it shows in which section, and what each row does: open a
// manager, the lending or the import beside the list, export the library as PDF or CSV, delete every book,
// switch haptic feedback, change the icon, show the about screen or write to the support address.

#include "app/settings/Setting.h"
#include "app/settings/SettingsEnvironment.h"
#include "app/settings/SettingsPresenterProtocol.h"
#include "app/shell/flow/SavingState.h"

#include <QList>
#include <memory>

namespace platform {
class Error;
class UserDefaults;
} // namespace platform

namespace shelvara {

class ExportService;
class FeedbackService;
class LocalBookRepository;
class SettingsViewProtocol;

class SettingsPresenter : public SettingsPresenterProtocol,
                          public std::enable_shared_from_this<SettingsPresenter> {
public:
    struct Rows {
        QList<IconCellItem> data;
        QList<IconCellItem> other;
        QList<IconCellItem> info;
    };

    // userDefaults: where the haptic feedback preference is kept.
    SettingsPresenter(std::shared_ptr<ExportService> exportService,
                      std::shared_ptr<LocalBookRepository> localBookRepository,
                      std::shared_ptr<FeedbackService> feedbackService, QString supportEmail,
                      bool showDismiss, std::shared_ptr<Setting> settingCoordinator,
                      SettingsEnvironment environment, platform::UserDefaults& userDefaults);

    void loadSettingRows(const std::shared_ptr<SettingsViewProtocol>& view) override;
    void detachView() override;
    void didSelectSettingAction(const IconCellItem& item) override;
    void switchChanged(const IconCellItem& item, bool isOn) override;
    void dismiss() override;

    // The rows for the environment and the stored preferences.
    Rows settingRows() const;
    // The subject of the feedback mail: the application's name, its version and build.
    QString emailSubject() const;

private:
    void showExportChoice(const IconCellItem& item);
    void runExport(bool pdf, const IconCellItem& item);
    void showDeleteAllConfirmation();
    void deleteAll();
    void sendFeedbackMail(const IconCellItem& item);
    void showCannotSendAlert();
    void showErrorAlert(const char* titleKey, const char* messageKey, const platform::Error& error);

    std::weak_ptr<SettingsViewProtocol> m_view;
    std::shared_ptr<ExportService> m_exportService;
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<Setting> m_settingCoordinator;
    QString m_supportEmail;
    bool m_showDismiss;
    SettingsEnvironment m_environment;
    platform::UserDefaults* m_userDefaults;
    // Delete All Books on its way to the store.
    SavingState m_saving;
};

} // namespace shelvara

/*
 * Builds the rows of the settings list and carries out what the user picks in them. Navigation
 * goes straight to the coordinator, while export, delete and mail first ask through the view or
 * run a service and report back later. The view is held weakly and looked up again at each use, so
 * a step that finishes after the list has gone drops its alert instead of keeping the view alive.
 * Callbacks hold the presenter weakly too, which works only while a shared pointer owns it. The
 * rows and the switch share one stored haptic preference, shown inverted.
 */
#include "app/settings/SettingsPresenter.h"
#include "app/shell/flow/NotSaved.h"
#include "app/shell/flow/OnMain.h"

#include "app/settings/SettingsStyle.h"
#include "app/settings/SettingsViewProtocol.h"
#include "kit/model/Icons.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/FeedbackService.h"
#include "kit/transfer/ExportFileWriter.h"
#include "kit/transfer/ExportService.h"
#include "kit/transfer/LocalExportServiceError.h"
#include "platform/core/Localized.h"
#include "platform/core/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

namespace {

using platform::AlertAction;
using platform::Localized;

// The title key is translated here, so callers pass keys and not display text. accessoryInfo
// carries the state of a switch and stays empty for rows without one.
IconCellItem settingsRow(const QIcon& icon, const char* titleKey, IconCellAction action,
                         IconCellAccessory accessory, std::optional<bool> accessoryInfo = std::nullopt) {
    IconCellItem item;
    item.icon = icon;
    item.title = settingsText(titleKey);
    item.action = action;
    item.accessory = accessory;
    item.accessoryInfo = accessoryInfo;
    return item;
}

} // namespace

// The preferences are kept by address, so they must outlive the presenter. The export service, the
// repository and the feedback service may be null: each is checked before use, and the action that
// needs it then does nothing or skips the feedback.
SettingsPresenter::SettingsPresenter(std::shared_ptr<ExportService> exportService,
                                     std::shared_ptr<LocalBookRepository> localBookRepository,
                                     std::shared_ptr<FeedbackService> feedbackService, QString supportEmail,
                                     bool showDismiss, std::shared_ptr<Setting> settingCoordinator,
                                     SettingsEnvironment environment, platform::UserDefaults& userDefaults)
    : m_exportService(std::move(exportService)), m_localBookRepository(std::move(localBookRepository)),
      m_feedbackService(std::move(feedbackService)), m_settingCoordinator(std::move(settingCoordinator)),
      m_supportEmail(std::move(supportEmail)), m_showDismiss(showDismiss),
      m_environment(std::move(environment)), m_userDefaults(&userDefaults) {}

// The result depends only on the environment and the stored preference, so it can be computed
// without a view. The "other" section may come out empty, as on macOS without alternate icons.
SettingsPresenter::Rows SettingsPresenter::settingRows() const {
    using Accessory = IconCellAccessory;
    Rows rows;
    rows.data = {
        settingsRow(Icons::tag(), "ManageTags", IconCellAction::manageTags, Accessory::detail),
        settingsRow(Icons::series(), "ManageSeries", IconCellAction::manageSeries, Accessory::detail),
        settingsRow(Icons::authors(), "ManageAuthors", IconCellAction::manageAuthors, Accessory::detail),
        settingsRow(Icons::categories(), "ManageCategories", IconCellAction::manageCategories,
                    Accessory::detail),
        settingsRow(Icons::lend(), "LoanedOut", IconCellAction::manageLending, Accessory::detail),
        settingsRow(Icons::fileImport(), "Import", IconCellAction::fileImport, Accessory::detail),
        settingsRow(Icons::fileExport(), "Export", IconCellAction::fileExport, Accessory::none),
        settingsRow(Icons::trash(), "DeleteAll", IconCellAction::deleteAll, Accessory::none),
    };
    if (m_environment.supportsAlternateIcons)
        rows.other.append(
            settingsRow(Icons::app(), "SelectIcon", IconCellAction::selectIcon, Accessory::detail));
    // Haptics exist on touch devices only.
    if (m_environment.operativeSystem != OperativeSystem::macOS)
        rows.other.append(settingsRow(Icons::icon(QStringLiteral("bolt.horizontal")), "ReduceHaptic",
                                      IconCellAction::reduceHaptic, Accessory::switcher,
                                      !Preferences(*m_userDefaults).hapticFeedbackEnabled()));
    rows.info = {
        settingsRow(Icons::icon(QStringLiteral("info.circle")), "About", IconCellAction::about,
                    Accessory::detail),
        settingsRow(Icons::icon(QStringLiteral("envelope")), "SendEmail", IconCellAction::contact,
                    Accessory::none),
    };
    return rows;
}

// Must run before the other actions can show anything, because alerts and sheets go to the view
// remembered here. A null view clears the remembered one and stops.
void SettingsPresenter::loadSettingRows(const std::shared_ptr<SettingsViewProtocol>& view) {
    m_view = view;
    if (!view)
        return;
    const Rows rows = settingRows();
    view->reload(rows.data, rows.other, rows.info);
    view->setDismissButton(m_showDismiss);
}

// From here on alerts and sheets are dropped, but work already started still completes: a delete
// then reports through the feedback service, and an export outside macOS discards its file.
void SettingsPresenter::detachView() {
    m_view.reset();
}

// This check also covers the export and mail paths below, which use the coordinator without
// checking it again: they are reached only from here, and the coordinator is set only in the
// constructor.
void SettingsPresenter::didSelectSettingAction(const IconCellItem& item) {
    if (!m_settingCoordinator)
        return;
    switch (item.action) {
    // The managers open with selectable false, for editing the entries and not for picking some of
    // them.
    case IconCellAction::manageTags:
        m_settingCoordinator->showTags(false);
        break;
    case IconCellAction::manageSeries:
        m_settingCoordinator->showSeries(false);
        break;
    case IconCellAction::manageAuthors:
        m_settingCoordinator->showAuthors(false);
        break;
    case IconCellAction::manageCategories:
        m_settingCoordinator->showCategories(false);
        break;
    case IconCellAction::manageLending:
        m_settingCoordinator->showLending();
        break;
    case IconCellAction::fileImport:
        m_settingCoordinator->showImport();
        break;
    case IconCellAction::fileExport:
        showExportChoice(item);
        break;
    case IconCellAction::deleteAll:
        showDeleteAllConfirmation();
        break;
    case IconCellAction::about:
        m_settingCoordinator->showAbout();
        break;
    case IconCellAction::contact:
        sendFeedbackMail(item);
        break;
    case IconCellAction::selectIcon:
        m_settingCoordinator->showIconSelection();
        break;
    // The haptic row acts through switchChanged, so choosing the row itself does nothing. The
    // select actions belong to no row built here. Naming them instead of using a default lets a
    // compiler that checks enum switches point out a newly added action.
    case IconCellAction::reduceHaptic:
    case IconCellAction::selectTags:
    case IconCellAction::selectSeries:
    case IconCellAction::selectCategory:
    case IconCellAction::selectAuthors:
    case IconCellAction::selectReadStatus:
        break;
    }
}

// Nothing is exported until a format is chosen. The actions copy the item, since the reference
// passed in may be gone by the time the user answers the sheet.
void SettingsPresenter::showExportChoice(const IconCellItem& item) {
    auto view = m_view.lock();
    if (!view)
        return;
    std::weak_ptr<SettingsPresenter> weak = weak_from_this();
    view->presentActionSheet(settingsText("ExportTitle"),
                             {AlertAction::make(settingsText("ExportToPdf"), AlertAction::Style::defaultStyle,
                                                [weak, item] {
                                                    if (auto self = weak.lock())
                                                        self->runExport(true, item);
                                                }),
                              AlertAction::make(settingsText("ExportToCsv"), AlertAction::Style::defaultStyle,
                                                [weak, item] {
                                                    if (auto self = weak.lock())
                                                        self->runExport(false, item);
                                                }),
                              AlertAction::make(settingsText("Cancel"), AlertAction::Style::cancel)},
                             item);
}

void SettingsPresenter::runExport(bool pdf, const IconCellItem& item) {
    if (!m_exportService)
        return;
    std::weak_ptr<SettingsPresenter> weak = weak_from_this();
    // Runs when the export ends, with either the address of the written file or an error. It owns
    // copies of all it needs, because runExport has returned long before if the service works in
    // the background.
    auto completion = [weak, item](platform::Result<QUrl> exported) {
        // An export that no screen is left to hand on is temporary all the same: it goes.
        const auto discard = [exported] {
            // A failed export carries no address, so there is nothing to remove.
            if (exported)
                ExportFileWriter::discard(*exported);
        };
        // The second function is the way out when the presenter no longer exists; without it the
        // exported file would be left behind.
        onMain(
            weak,
            [item, exported, discard](SettingsPresenter& self) {
                if (!exported) {
                    // An export stopped because the program is ending was said on standard error; the
                    // program goes on ending without an alert to answer.
                    if (!exported.error().is(LocalExportServiceError::stopped))
                        self.showErrorAlert("ExportErrorTitle", "ExportErrorMessage", exported.error());
                    return;
                }
                // Outside macOS the view itself shares the file, so a missing view means
                // discarding it. On macOS the coordinator presents the picker, which needs no view
                // from here.
                if (self.m_environment.operativeSystem != OperativeSystem::macOS) {
                    if (auto view = self.m_view.lock())
                        view->share(*exported, item);
                    else
                        discard();
                    return;
                }
                self.m_settingCoordinator->presentExportPicker(
                    *exported,
                    [weak = self.weak_from_this()](platform::Result<std::optional<QString>> saved) {
                        // Only a failure is told. A successful result shows nothing, whether it
                        // holds a path or is empty.
                        if (auto presenter = weak.lock(); presenter && !saved)
                            presenter->showErrorAlert("ExportErrorTitle", "ExportErrorMessage",
                                                      saved.error());
                    });
            },
            discard);
    };
    if (pdf)
        m_exportService->pdfExport(std::move(completion));
    else
        m_exportService->csvExport(std::move(completion));
}

// The repository is touched only from the destructive action; Cancel has no handler and leaves
// everything as it is.
void SettingsPresenter::showDeleteAllConfirmation() {
    auto view = m_view.lock();
    if (!view)
        return;
    std::weak_ptr<SettingsPresenter> weak = weak_from_this();
    view->showAlert(settingsText("DeleteAllTitle"), settingsText("DeleteAllMessage"),
                    {AlertAction::make(settingsText("Cancel"), AlertAction::Style::defaultStyle),
                     AlertAction::make(settingsText("DeleteAllAction"), AlertAction::Style::destructive,
                                       [weak] {
                                           if (auto self = weak.lock())
                                               self->deleteAll();
                                       })},
                    platform::AlertStyle::alert);
}

void SettingsPresenter::deleteAll() {
    // A second confirmation while a delete is still running is ignored, so two deletes never
    // overlap from this presenter.
    if (!m_localBookRepository || m_saving.isSaving())
        return;
    // The delete may wait for another program's write: the settings take nothing meanwhile and stay open.
    m_saving.begin(m_view.lock());
    std::weak_ptr<SettingsPresenter> weak = weak_from_this();
    // Captured apart from the presenter, so that the outcome can still be told after the presenter
    // is gone.
    auto feedback = m_feedbackService;
    m_localBookRepository->removeAll([weak, feedback](platform::Result<bool> removed) {
        // The feedback service drives the interface, so it is told on the main thread. A failure is told
        // once: in the settings' alert, or in the service's notice when the settings are gone.
        auto tell = [feedback, removed] {
            if (feedback)
                feedback->feedback(toldAsNotSaved(
                    removed, notSavedText(platform::Localized::string(QStringLiteral("UnsavedDeleteAll")))));
        };
        onMain(
            weak,
            [tell, feedback, removed](SettingsPresenter& self) {
                auto view = self.m_view.lock();
                // Ended before the branches, so the saving state is cleared on success, on failure
                // and when the view has gone. Otherwise the check in deleteAll would refuse every
                // later attempt.
                self.m_saving.end(view);
                if (!view) {
                    tell();
                    return;
                }
                if (feedback)
                    feedback->feedbackToldByScreen(removed);
                // Three outcomes are told apart: an error shows its own message, a result of false
                // counts as a failure without further detail, and true shows no alert.
                if (!removed)
                    self.showErrorAlert("DeleteAllErrorTitle", "DeleteAllErrorMessage", removed.error());
                else if (!*removed)
                    self.showErrorAlert("DeleteAllErrorTitle", "DeleteAllErrorMessage",
                                        platform::Error::generic(QString()));
            },
            tell);
    });
}

// Both values are filled in with a single arg call, so a "%2" inside the application's name would
// stay as text. Chained calls could take it for a placeholder.
QString SettingsPresenter::emailSubject() const {
    return settingsText("EmailSubject")
        .arg(m_environment.appInfo.name, m_environment.appInfo.versionAndBuild());
}

// Collects the mail programs that can be reached, in the order Mail, Gmail, Spark, and then either
// calls one directly or offers a sheet. The methods are kept as member pointers, so the direct
// call and the sheet share one list.
void SettingsPresenter::sendFeedbackMail(const IconCellItem& item) {
    using Send = bool (Setting::*)(const QString&, const QString&);
    struct Option {
        const char* titleKey;
        Send send;
    };
    std::vector<Option> options;
    // An unset check counts as "not available"; calling an empty std::function would throw.
    if (m_environment.canSendMail && m_environment.canSendMail())
        options.push_back({"Mail", &Setting::sendMail});
    if (m_environment.canOpenUrl && m_environment.canOpenUrl(QUrl(QStringLiteral("googlegmail://"))))
        options.push_back({"Gmail", &Setting::sendGmail});
    if (m_environment.canOpenUrl && m_environment.canOpenUrl(QUrl(QStringLiteral("readdle-spark://"))))
        options.push_back({"Spark", &Setting::sendSpark});

    // With only Gmail found, the desktop calls sendGmail at once; with Mail and Gmail it goes on
    // to the sheet. With none it still tries sendMail, and the alert appears if that returns
    // false. Other systems show the sheet even for a single program.
    const bool desktop = m_environment.operativeSystem == OperativeSystem::macOS;
    if (desktop && options.size() <= 1) {
        // The mail program the desktop has, if any, is asked directly; a choice is offered only when
        // there is one to make.
        const Send send = options.empty() ? &Setting::sendMail : options.front().send;
        if (!(m_settingCoordinator.get()->*send)(emailSubject(), m_supportEmail))
            showCannotSendAlert();
        return;
    }
    // Reached only outside macOS, since the desktop case with no program has already returned.
    if (options.empty()) {
        showCannotSendAlert();
        return;
    }
    auto view = m_view.lock();
    if (!view)
        return;
    std::weak_ptr<SettingsPresenter> weak = weak_from_this();
    std::vector<AlertAction> actions;
    for (const Option& option : options) {
        // Copied out because the list of options is local and is gone when the user taps an
        // action.
        const Send send = option.send;
        actions.push_back(
            AlertAction::make(settingsText(option.titleKey), AlertAction::Style::defaultStyle, [weak, send] {
                // The subject and the address are read when the action runs, through the
                // presenter, so the action does nothing if the presenter has gone.
                onMain(weak, [send](SettingsPresenter& self) {
                    if (!(self.m_settingCoordinator.get()->*send)(self.emailSubject(), self.m_supportEmail))
                        self.showCannotSendAlert();
                });
            }));
    }
    actions.push_back(AlertAction::make(settingsText("Cancel"), AlertAction::Style::cancel));
    view->presentActionSheet(settingsText("SendEmailTitle"), actions, item);
}

// The message includes the support address, so the user can still write from elsewhere.
void SettingsPresenter::showCannotSendAlert() {
    if (auto view = m_view.lock())
        view->showAlert(settingsText("CannotShowEmailComposerTitle"),
                        settingsText("CannotShowEmailComposerMessage").arg(m_supportEmail),
                        {AlertAction::make(settingsText("Ok"), AlertAction::Style::defaultStyle)},
                        platform::AlertStyle::alert);
}

void SettingsPresenter::showErrorAlert(const char* titleKey, const char* messageKey,
                                       const platform::Error& error) {
    auto view = m_view.lock();
    if (!view)
        return;
    // The translated text comes first and the error's own message follows after a blank line. An
    // error without a message leaves just the translated text, with no trailing blank lines.
    QString message = settingsText(messageKey);
    const QString detail = error.message();
    if (!detail.isEmpty())
        message += QStringLiteral("\n\n") + detail;
    view->showAlert(settingsText(titleKey), message,
                    {AlertAction::make(settingsText("Ok"), AlertAction::Style::defaultStyle)},
                    platform::AlertStyle::alert);
}

// Turning the switch on stores false for haptic feedback and disables the service at once; turning
// it off does the reverse. Both are updated together, so the running service agrees with what
// settingRows reads next time.
void SettingsPresenter::switchChanged(const IconCellItem& item, bool isOn) {
    if (item.action != IconCellAction::reduceHaptic)
        return;
    // The switch says that haptics are reduced.
    Preferences(*m_userDefaults).setHapticFeedbackEnabled(!isOn);
    if (m_feedbackService)
        m_feedbackService->setIsEnabled(!isOn);
}

// Closing is left to the coordinator; the presenter does not detach the view itself.
void SettingsPresenter::dismiss() {
    if (m_settingCoordinator)
        m_settingCoordinator->closeSettings();
}

} // namespace shelvara

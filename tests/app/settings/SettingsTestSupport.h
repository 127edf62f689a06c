#pragma once
// Shared ground of the settings tests: a library over a fresh store and preferences (covers looked up on a
// local stand-in server that has none), stand-ins for the desktop, the settings and import roles and the
// screens, each recording what it was asked, and small file helpers.

#include "app/settings/AlternateIconHost.h"
#include "app/settings/ImportPresenter.h"
#include "app/settings/ImportViewController.h"
#include "app/settings/ImportViewProtocol.h"
#include "app/settings/Importing.h"
#include "app/settings/Setting.h"
#include "app/settings/SettingCoordinator.h"
#include "app/settings/SettingsViewController.h"
#include "app/settings/SettingsViewProtocol.h"
#include "app/shell/controls/SelectableListViewProtocol.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "kit/model/Book.h"
#include "kit/model/Progress.h"
#include "platform/core/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/Window.h"
#include "support/StubHttpServer.h"
#include "support/TestEnvironment.h"

#include <QStringList>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace settingstest {

using namespace shelvara;

// A library in its own group container with its own preferences.
class SettingsLibrary {
public:
    SettingsLibrary();

    QString folder;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<testsupport::StubHttpServer> covers;
    std::shared_ptr<AppRepositoryFactory> factory;

    void addBook(const Book& book);
    void addTag(const Tag& tag);
    void addProgress(const Progress& progress);
    QList<Book> books();
    QList<Tag> tags();
    QList<Progress> progress(const QString& bookId);
};

// Waits for a completion that must come once; fails the test when it does not come.
template <class T>
platform::Result<T> wait(const std::function<void(std::function<void(platform::Result<T>)>)>& start) {
    auto result = std::make_shared<std::optional<platform::Result<T>>>();
    auto calls = std::make_shared<int>(0);
    start([result, calls](platform::Result<T> value) {
        platform::DispatchQueue::main().async([result, calls, value = std::move(value)] {
            ++*calls;
            *result = value;
        });
    });
    if (!testsupport::waitUntil([result] { return result->has_value(); }, testsupport::patience)) {
        ADD_FAILURE() << "the completion never came";
        return platform::fail(platform::Error::generic(QStringLiteral("timeout")));
    }
    testsupport::drainMainQueue();
    EXPECT_EQ(*calls, 1);
    return **result;
}

// A book in the library with the title.
Book libraryBook(const QString& title);
// Writes the bytes to a new file of that name in a new folder; returns its path.
QString writeFile(const QString& name, const QByteArray& bytes);
// The Goodreads-shaped fixture (24 columns, two rows) and a file of the application's own export (Dune and
// a wishlist book).
QByteArray goodreadsCsv();
QByteArray shelvaraCsv();

// The desktop stand-in: which links were opened, which schemes have programs, and the files its choosers
// answer with (nothing: cancelled).
class FakeDesktop : public platform::DesktopServices {
public:
    QList<QUrl> opened;
    QStringList handlers;
    std::optional<QString> openAnswer;
    std::optional<QString> saveAnswer;
    QStringList saveSuggestions;
    int openChoosers = 0;

    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    bool hasSchemeHandler(const QString& scheme) override { return handlers.contains(scheme); }
    void chooseFileToOpen(QWidget*, const QString&, const QStringList&, StartFolder,
                          FileCompletion completion) override {
        ++openChoosers;
        completion(openAnswer);
    }
    void chooseFileToSave(QWidget*, const QString&, const QString& suggestedPath, const QStringList&,
                          StartFolder, FileCompletion completion) override {
        saveSuggestions.append(suggestedPath);
        completion(saveAnswer);
    }
};

// Puts a FakeDesktop in place for the test's life.
class DesktopScope {
public:
    DesktopScope() : desktop(std::make_shared<FakeDesktop>()) {
        platform::DesktopServices::setShared(desktop);
    }
    ~DesktopScope() { platform::DesktopServices::setShared(nullptr); }
    std::shared_ptr<FakeDesktop> desktop;
};

// The settings role stand-in: records each call ("tags:0", "mail:<subject>", ...).
class FakeSetting : public Setting {
public:
    QStringList calls;
    bool mailAnswer = true;
    std::optional<QUrl> exported;
    platform::Result<std::optional<QString>> exportAnswer = std::optional<QString>();

    void showAbout() override { calls << QStringLiteral("about"); }
    void showIconSelection() override { calls << QStringLiteral("icons"); }
    void showTags(bool selectable) override { calls << QStringLiteral("tags:%1").arg(selectable ? 1 : 0); }
    void showSeries(bool selectable) override {
        calls << QStringLiteral("series:%1").arg(selectable ? 1 : 0);
    }
    void showAuthors(bool selectable) override {
        calls << QStringLiteral("authors:%1").arg(selectable ? 1 : 0);
    }
    void showCategories(bool selectable) override {
        calls << QStringLiteral("categories:%1").arg(selectable ? 1 : 0);
    }
    void showImport() override { calls << QStringLiteral("import"); }
    void showLending() override { calls << QStringLiteral("lending"); }
    bool sendMail(const QString& subject, const QString& recipient) override {
        calls << QStringLiteral("mail:%1:%2").arg(subject, recipient);
        return mailAnswer;
    }
    bool sendGmail(const QString& subject, const QString&) override {
        calls << QStringLiteral("gmail:%1").arg(subject);
        return mailAnswer;
    }
    bool sendSpark(const QString& subject, const QString&) override {
        calls << QStringLiteral("spark:%1").arg(subject);
        return mailAnswer;
    }
    void openReddit() override { calls << QStringLiteral("reddit"); }
    void openTwitter() override { calls << QStringLiteral("twitter"); }
    void openFacebook() override { calls << QStringLiteral("facebook"); }
    void openWebsite() override { calls << QStringLiteral("website"); }
    void closeSettings() override { calls << QStringLiteral("close"); }
    void presentExportPicker(const QUrl& url, ExportCompletion completion) override {
        calls << QStringLiteral("picker");
        exported = url;
        completion(exportAnswer);
    }
};

// An alert or sheet as a screen stand-in received it.
struct ShownAlert {
    std::optional<QString> title;
    std::optional<QString> message;
    std::vector<platform::AlertAction> actions;
    bool sheet = false;
    QStringList titles() const;
    // Runs the action with that title; false when there is none.
    bool choose(const QString& title) const;
};

class FakeSettingsView : public SettingsViewProtocol {
public:
    QList<IconCellItem> data, other, info;
    int reloads = 0;
    std::optional<bool> dismissVisible;
    std::vector<ShownAlert> alerts;
    QList<QUrl> shared;
    // Each setSaving, in order.
    std::vector<bool> savings;

    void tearDown() override {}
    void setSaving(bool saving) override { savings.push_back(saving); }
    void reload(const QList<IconCellItem>& d, const QList<IconCellItem>& o,
                const QList<IconCellItem>& i) override {
        data = d;
        other = o;
        info = i;
        ++reloads;
    }
    void setDismissButton(bool visible) override { dismissVisible = visible; }
    void share(const QUrl& url, const IconCellItem&) override { shared.append(url); }
    void presentActionSheet(const std::optional<QString>& title,
                            const std::vector<platform::AlertAction>& actions, const IconCellItem&) override {
        alerts.push_back({title, std::nullopt, actions, true});
    }
    void showAlert(const std::optional<QString>& title, const std::optional<QString>& message,
                   const std::vector<platform::AlertAction>& actions, platform::AlertStyle) override {
        alerts.push_back({title, message, actions, false});
    }
};

class FakeImportView : public ImportViewProtocol {
public:
    std::optional<ImportItem> selectItem;
    QList<ImportItem> items;
    std::optional<bool> importEnabled;
    std::vector<ShownAlert> alerts;
    // "show", "hide" and "alert" in the order they happened.
    QStringList events;

    void tearDown() override {}
    void show(const ImportItem& select, const QList<ImportItem>& rows) override {
        selectItem = select;
        items = rows;
    }
    void setImportEnabled(bool enabled) override { importEnabled = enabled; }
    void showLoading(std::function<void()> completion) override {
        events << QStringLiteral("show");
        if (completion)
            completion();
    }
    void hideLoading(std::function<void()> completion) override {
        events << QStringLiteral("hide");
        if (completion)
            completion();
    }
    void showAlert(const std::optional<QString>& title, const std::optional<QString>& message,
                   const std::vector<platform::AlertAction>& actions, platform::AlertStyle) override {
        events << QStringLiteral("alert");
        alerts.push_back({title, message, actions, false});
    }
};

class FakeImporting : public Importing {
public:
    QStringList calls;
    std::weak_ptr<SelectHeaderPresenterDelegate> headerDelegate;
    std::optional<ImportHeaderItem> headerItem;
    QStringList headers;
    std::optional<QString> selectedHeader;

    void showDocumentPicker(const std::shared_ptr<DocumentPickerDelegate>&) override {
        calls << QStringLiteral("picker");
    }
    void dismissDocumentPicker() override { calls << QStringLiteral("dismissPicker"); }
    void showHeaderSelection(ImportHeaderItem item, const QStringList& all,
                             const std::optional<QString>& selected,
                             const std::shared_ptr<SelectHeaderPresenterDelegate>& delegate) override {
        calls << QStringLiteral("headers");
        headerItem = item;
        headers = all;
        selectedHeader = selected;
        headerDelegate = delegate;
    }
    void popHeaderSelection() override { calls << QStringLiteral("pop"); }
    void finish() override { calls << QStringLiteral("finish"); }
};

class FakeListView : public SelectableListViewProtocol {
public:
    QString title;
    std::optional<bool> searchable;
    std::optional<bool> multiple;
    std::optional<bool> selectHidden;
    std::vector<SelectableItemSectionViewModel> sections;
    int reloads = 0;

    QStringList rowTitles() const;
    void tearDown() override {}
    void setIsSearchable(bool value) override { searchable = value; }
    void setMultipleSelection(bool value) override { multiple = value; }
    void reload(const std::vector<SelectableItemSectionViewModel>& value, bool) override {
        sections = value;
        ++reloads;
    }
    void setTitle(const QString& value) override { title = value; }
    void setSelectButtonHidden(bool value) override { selectHidden = value; }
};

// An application that keeps its primary icon.
class NoIcons : public AlternateIconHost {
public:
    bool supportsAlternateIcons() const override { return true; }
    std::optional<QString> alternateIconName() const override { return std::nullopt; }
    void setAlternateIconName(const std::optional<QString>&, Completion completion) override {
        completion(std::nullopt);
    }
};

// The settings flow started in a shown window, as the tab arrangement shows it.
struct Flow {
    SettingsLibrary library;
    DesktopScope desktop;
    platform::Window window;
    std::shared_ptr<SettingCoordinator> coordinator;

    explicit Flow(AppLinks links = AppLinks::defaults());
    ~Flow();
    std::shared_ptr<SettingsViewController> settings() const { return coordinator->settingsScreen(); }
    // Taps the row of the action on the settings list.
    void tapRow(IconCellAction action);
    std::shared_ptr<ImportViewController> importScreen() const {
        return std::dynamic_pointer_cast<ImportViewController>(coordinator->detailScreen());
    }
    // Taps the import screen's file row and waits until the picked file has been read (off the main
    // thread) and the loading indicator has gone; false when that never happens.
    bool pickImportFile() const {
        auto import = importScreen();
        if (!import)
            return false;
        import->didTapRow({0, 0});
        return testsupport::waitUntil([&] {
            auto presenter = std::dynamic_pointer_cast<ImportPresenter>(import->presenter);
            return presenter && !presenter->isReadingFile() && !import->presentedViewController();
        });
    }
};

} // namespace settingstest

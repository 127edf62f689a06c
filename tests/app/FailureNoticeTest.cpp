// The failure notice in the program as main.cpp wires it: every area's flows and the real screens over a
// library of its own. A rename the store refuses in the author list and in the category list of the
// settings show the notice over the sheet the user acted in: shown, on top of it and within it; a book form
// whose save the store refuses (another program holds the library's write lock) tells it once, in its own
// alert. Pictures of each go to the test output folder; under an X server, pictures of the whole screen too.

#include "FlowsFixture.h"
#include "ProgramProviders.h"
#include "app/insert/BookInsertViewController.h"
#include "app/settings/SettingsViewController.h"
#include "app/shell/HeldWriteLock.h"
#include "app/shell/ShellTestSupport.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/controls/PlaceholderTextView.h"
#include "app/shell/startup/SceneDelegate.h"
#include "app/shell/window/MainTabBarController.h"
#include "app/shell/window/NoticeBanner.h"
#include "app/taxonomy/AuthorListViewController.h"
#include "app/taxonomy/InsertListViewController.h"
#include "app/taxonomy/InsertTableViewCell.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/LocalAuthorRepository.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalCategoryRepository.h"
#include "platform/core/Localized.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Menu.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

using namespace shelltest;
using flowstest::findScreen;

namespace {

QStringList names(const QList<InsertItem>& items) {
    QStringList found;
    for (const InsertItem& item : items)
        found << item.name();
    return found;
}

class FailureNotice : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences().setIsFirstLaunch(false);
        Preferences(*library.defaults).setIsFirstLaunch(false);
        const ScreenProviders providers = apptest::programProviders();
        ScreenProviders::install(providers);
        auto factory = library.factory;
        scene = std::make_unique<SceneDelegate>(
            providers, AppLinks::standard(), [factory] { return factory; }, library.defaults.get());
        scene->connectScene({SceneDelegate::Arrangement::sidebar, {}});
        // A notice shows until the test has looked at it, however slow the machine.
        scene->noticeBanner()->setDisplayTime(testsupport::patience);
        scene->window()->setGeometry(40, 40, 1280, 820);
        testsupport::settle();
    }
    void TearDown() override {
        scene.reset();
        testsupport::settle();
    }

    std::shared_ptr<platform::ViewController> root() const { return scene->window()->rootViewController(); }
    NoticeBanner* banner() const { return scene->noticeBanner(); }

    // Opens the settings and the manager of the row; answers it once it shows its names.
    template <class Manager> std::shared_ptr<Manager> openManager(IconCellAction row) {
        scene->showSettings();
        testsupport::drainMainQueue();
        auto settings = findScreen<SettingsViewController>(root());
        if (!settings) {
            ADD_FAILURE() << "the settings did not open";
            return nullptr;
        }
        for (const auto& item : settings->dataSource()->snapshot().itemIdentifiers())
            if (item.action == row)
                settings->didTapRow(*settings->dataSource()->indexPath(item));
        testsupport::drainMainQueue();
        auto manager = findScreen<Manager>(root());
        if (!manager || !testsupport::waitUntil([&] { return !manager->shownItems().isEmpty(); })) {
            ADD_FAILURE() << "the manager did not show its names";
            return nullptr;
        }
        testsupport::drainMainQueue();
        return manager;
    }

    // Waits until a notice shows with the failure's text.
    bool noticeShown() const {
        const bool shown = testsupport::waitUntil([&] { return banner()->isVisible(); });
        testsupport::drainMainQueue();
        EXPECT_EQ(banner()->text(), platform::Localized::string(u"FeedbackFailureNotice"_qs));
        // Every line of both texts inside the notice: a detail that wraps is not cut off or drawn over
        // the title.
        const auto labels = banner()->findChildren<QLabel*>();
        for (const QLabel* label : labels)
            if (label->isVisible()) {
                EXPECT_TRUE(banner()->rect().contains(label->geometry())) << label->text().toStdString();
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->text().toStdString();
            }
        return shown;
    }

    // The window's picture; under an X server with a window manager, the whole screen's too (what a user
    // sees, windows stacked as the window manager stacks them).
    static void picture(QWidget* window, const QString& name) {
        EXPECT_TRUE(testsupport::saveScreenshot(window, name));
        if (QGuiApplication::platformName() != u"xcb"_qs)
            return;
        // Every window on the screen drawn (an alert over the window as well).
        testsupport::waitUntil([] {
            for (const QWidget* shown : QApplication::topLevelWidgets())
                if (shown->isVisible() && !shown->testAttribute(Qt::WA_DontShowOnScreen) &&
                    (!shown->windowHandle() || !shown->windowHandle()->isExposed()))
                    return false;
            return true;
        });
        testsupport::drainMainQueue();
        QScreen* screen = QGuiApplication::primaryScreen();
        const QImage whole = screen->grabWindow(0).toImage();
        EXPECT_TRUE(whole.save(testsupport::outputDir() + u'/' + name + u"-screen.png"_qs));
    }

    TestLibrary library;
    std::unique_ptr<SceneDelegate> scene;
};

// Another program writing to the library: a write of this one that would wait for it fails at once.
class StoreLock {
public:
    StoreLock() { platform::SqliteConnection::setBusyTimeout(0); }
    ~StoreLock() { platform::SqliteConnection::setBusyTimeout(20000); }

    // Takes the library's write lock, as another program's write would.
    ::testing::AssertionResult take() { return m_lock.take(); }
    void release() { m_lock.release(); }

private:
    testsupport::HeldWriteLock m_lock;
};

// The lock's waiting rule is set before the library opens its connections.
class FailureNoticeOnALockedStore : protected StoreLock, public FailureNotice {};

} // namespace

TEST_F(FailureNotice, ARenameToATakenNameInTheSettingsAuthorListShowsOverTheSettings) {
    auto authors = library.factory->localAuthorRepository();
    for (const Author& author :
         {Author(u"A1"_qs, u"Abel"_qs, u"James"_qs), Author(u"A2"_qs, u"Ben"_qs, u"Aaronovitch"_qs)})
        ASSERT_TRUE(await<bool>([&](auto done) { authors->insert(author, done); }));
    auto list = openManager<AuthorListViewController>(IconCellAction::manageAuthors);
    ASSERT_TRUE(list);
    ASSERT_EQ(names(list->shownItems()), (QStringList{u"Aaronovitch Ben"_qs, u"James Abel"_qs}));
    QWidget* settingsWindow = list->view()->window();
    ASSERT_NE(settingsWindow, scene->window()); // a sheet of its own

    list->editDidTap();
    list->didTapRow({0, 1});
    auto edit = std::dynamic_pointer_cast<platform::AlertController>(list->presentedViewController());
    ASSERT_TRUE(edit);
    edit->textFields()[0]->setText(u"Ben"_qs);
    edit->textFields()[1]->setText(u"Aaronovitch"_qs);
    edit->chooseAction(0);
    ASSERT_TRUE(noticeShown());
    EXPECT_TRUE(banner()->detail().contains(u"Ben Aaronovitch"_qs)) << banner()->detail().toStdString();
    EXPECT_TRUE(showsOnTopOf(banner(), settingsWindow));
    EXPECT_EQ(names(list->shownItems()), (QStringList{u"Aaronovitch Ben"_qs, u"James Abel"_qs}));
    picture(settingsWindow, u"app-notice-settings-authors"_qs);
}

TEST_F(FailureNotice, ARenameToATakenNameInTheSettingsCategoryListShowsOverTheSettings) {
    auto categories = library.factory->localCategoryRepository();
    for (const Category& category : {Category(u"C1"_qs, u"Poetry"_qs), Category(u"C2"_qs, u"Fiction"_qs)})
        ASSERT_TRUE(await<bool>([&](auto done) { categories->insert(category, done); }));
    auto list = openManager<InsertListViewController>(IconCellAction::manageCategories);
    ASSERT_TRUE(list);
    ASSERT_EQ(names(list->shownItems()), (QStringList{u"Fiction"_qs, u"Poetry"_qs}));
    QWidget* settingsWindow = list->view()->window();
    ASSERT_NE(settingsWindow, scene->window());

    list->editDidTap();
    ASSERT_TRUE(list->beginEditing(u"C1"_qs));
    list->liveCell()->insertTextField()->selectAll();
    list->liveCell()->insertTextField()->insert(u"Fiction"_qs);
    list->editDidTap();
    ASSERT_TRUE(noticeShown());
    EXPECT_TRUE(banner()->detail().contains(u"Fiction"_qs)) << banner()->detail().toStdString();
    EXPECT_TRUE(showsOnTopOf(banner(), settingsWindow));
    EXPECT_EQ(names(list->shownItems()), (QStringList{u"Fiction"_qs, u"Poetry"_qs}));
    picture(settingsWindow, u"app-notice-settings-categories"_qs);
}

TEST_F(FailureNoticeOnALockedStore, ABookFormWhoseSaveTheStoreRefusesShowsItOverTheForm) {
    // The library's add menu opens the form for a new book.
    auto shelf = std::dynamic_pointer_cast<platform::NavigationController>(
        scene->rootViewController()->mainTabBarController()->viewControllers().at(0));
    ASSERT_TRUE(shelf);
    auto list =
        std::dynamic_pointer_cast<SearchableBookListCollectionViewController>(shelf->topViewController());
    ASSERT_TRUE(list && list->addBarButtonItem() && list->addBarButtonItem()->menu());
    const platform::MenuAction* insert =
        list->addBarButtonItem()->menu()->findAction(platform::Localized::string(u"Insert"_qs));
    ASSERT_TRUE(insert);
    insert->handler();
    testsupport::drainMainQueue();
    auto form = findScreen<BookInsertViewController>(root());
    ASSERT_TRUE(form);
    QWidget* formWindow = form->view()->window();
    ASSERT_NE(formWindow, scene->window());
    form->titleTextView()->setFocus();
    form->titleTextView()->didBeginEditing();
    form->titleTextView()->insertPlainText(u"Rivers of London"_qs);
    testsupport::drainMainQueue();
    ASSERT_TRUE(form->saveBarButtonItem()->isEnabled());

    const int notices = banner()->noticeCount();
    ASSERT_TRUE(take());
    form->saveBarButtonItem()->trigger();
    // The form tells it in an alert of its own, with the store's reason, and only there: no notice as well.
    ASSERT_TRUE(testsupport::waitUntil([&] { return form->presentedViewController() != nullptr; }));
    auto alert = std::dynamic_pointer_cast<platform::AlertController>(form->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->message().value_or(QString()).contains(platform::SqliteConnection::busyMessage()));
    testsupport::drainMainQueue();
    EXPECT_EQ(banner()->noticeCount(), notices);
    EXPECT_FALSE(banner()->isVisible());
    picture(formWindow, u"app-notice-book-form"_qs);
    release();

    alert->chooseAction(0);
    testsupport::drainMainQueue();
    EXPECT_EQ(banner()->noticeCount(), notices);
    EXPECT_EQ(form->titleTextView()->shownText(), u"Rivers of London"_qs); // kept for another try
    auto stored = await<QList<Book>>([&](auto done) {
        library.factory->localBookRepository()->fetch(
            BookListRequest(BookListRequest::Books::inStates({BookState::library, BookState::wishlist})),
            done);
    });
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isEmpty());
}

// The application icon list and the desktop's icon host, the about screen's links, and the onboarding
// shown on the first start only.

#include "SettingsTestSupport.h"

#include "app/lists/NavigateCoordinator.h"
#include "app/settings/AlternateIconHost.h"
#include "app/settings/DefaultIconPresenter.h"
#include "app/settings/InfoPresenter.h"
#include "app/settings/OnboardingCoordinator.h"
#include "app/settings/OnboardingPresenter.h"
#include "app/settings/OnboardingView.h"
#include "app/settings/OnboardingViewController.h"
#include "app/settings/WindowIconHost.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/window/MainNavigationController.h"
#include "kit/model/Preferences.h"
#include "platform/core/Localized.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>

using namespace settingstest;
using platform::Localized;

namespace {

// Looks the expected texts up by key in place of fixed words, so the tests do not depend on the
// language in use.
QString text(const char* key) {
    return Localized::string(QLatin1String(key));
}

// Stands in for the desktop: it notes every icon asked for, including those it refuses, and
// answers before setAlternateIconName() returns. Any delay seen in a test therefore comes from the
// presenter.
class RecordingIconHost : public AlternateIconHost {
public:
    // No value means the primary icon, both here and in the requests.
    std::optional<QString> current;
    std::vector<std::optional<QString>> requests;
    bool fail = false;

    bool supportsAlternateIcons() const override { return true; }
    std::optional<QString> alternateIconName() const override { return current; }
    // The request is noted before the refusal is decided. On failure the current icon stays as it
    // was, and the completion gets an error; an empty error means success.
    void setAlternateIconName(const std::optional<QString>& name, Completion completion) override {
        requests.push_back(name);
        if (fail) {
            completion(platform::Error::generic(QStringLiteral("refused")));
            return;
        }
        current = name;
        completion(std::nullopt);
    }
};

struct IconList {
    std::shared_ptr<RecordingIconHost> host = std::make_shared<RecordingIconHost>();
    std::shared_ptr<FakeListView> view = std::make_shared<FakeListView>();
    std::shared_ptr<DefaultIconPresenter> presenter;

    explicit IconList(std::optional<QString> current = std::nullopt) {
        // The host has to know its icon before the presenter is built over it and attached, so
        // that the first listing already has the right mark.
        host->current = std::move(current);
        presenter = std::make_shared<DefaultIconPresenter>(std::make_shared<FakeSetting>(), host);
        presenter->attach(view);
    }
    // Finds a row by the icon it carries and not by its title. If no row has that icon an empty
    // item comes back, which a test should not pass on to the presenter.
    SelectableItem row(AlternativeIcon icon) const {
        for (const auto& item : view->sections.at(0).items)
            if (*item.associated<AlternativeIcon>() == icon)
                return item;
        return {};
    }
    // Gathers all the marked rows and not just the first, so a comparison with one icon also fails
    // when two are marked.
    QList<AlternativeIcon> checked() const {
        QList<AlternativeIcon> out;
        for (const auto& item : view->sections.at(0).items)
            if (presenter->isSelected(item))
                out << *item.associated<AlternativeIcon>();
        return out;
    }
};

} // namespace

TEST(DefaultIconPresenter, ListsTheIconsAndMovesTheMarkOnlyAfterASuccessfulChange) {
    IconList list;
    EXPECT_EQ(list.view->title, text("SelectIcon"));
    EXPECT_EQ(list.view->rowTitles(),
              (QStringList{text("AppIconDefault"), text("AppIconBigSur"), text("AppIconBlack"),
                           text("AppIconWhite"), text("AppIconLaunched")}));
    EXPECT_EQ(list.checked(), QList<AlternativeIcon>{AlternativeIcon::defaultIcon});

    list.presenter->didSelect(list.row(AlternativeIcon::defaultIcon)); // already in use: nothing asked
    EXPECT_TRUE(list.host->requests.empty());

    list.presenter->didSelect(list.row(AlternativeIcon::blackIcon));
    // The host has already accepted the black icon by now. The presenter handles the answer on the
    // main queue, so the mark stays on the old row until the queue is drained.
    EXPECT_EQ(list.checked(), QList<AlternativeIcon>{AlternativeIcon::defaultIcon}); // not yet answered here
    testsupport::drainMainQueue();
    EXPECT_EQ(list.checked(), QList<AlternativeIcon>{AlternativeIcon::blackIcon});

    list.presenter->didSelect(list.row(AlternativeIcon::defaultIcon));
    testsupport::drainMainQueue();
    // Two requests for three taps: the first tap, on the icon in use, asked for nothing. Going
    // back to the default icon is asked for with no name.
    EXPECT_EQ(list.host->requests,
              (std::vector<std::optional<QString>>{QStringLiteral("AppIconBlack"), std::nullopt}));

    list.host->fail = true;
    list.presenter->didSelect(list.row(AlternativeIcon::whiteIcon));
    testsupport::drainMainQueue();
    // The host refused, so the mark stays on the icon that is really in use.
    EXPECT_EQ(list.checked(), QList<AlternativeIcon>{AlternativeIcon::defaultIcon});

    // A name this build does not know shows the default icon as in use.
    IconList unknown(QStringLiteral("AppIconFromTheFuture"));
    EXPECT_EQ(unknown.checked(), QList<AlternativeIcon>{AlternativeIcon::defaultIcon});
}

// A choice has three effects: the window's icon, the saved preference, and a copy of the desktop
// entry in the user's folder that points at the chosen picture. The test takes the host through a
// change, an unknown name, a return to the primary icon, a copy made by the user, and no installed
// entry.
TEST(WindowIconHost, TheChoicePersistsAndFollowsAnInstalledDesktopEntry) {
    const QString folder = testsupport::makeTempDir();
    platform::UserDefaults defaults(folder + QStringLiteral("/prefs.json"));
    WindowIconHost::DesktopEntryPaths paths;
    // The entry has two groups with an Icon line each. Only the one under [Desktop Entry] is the
    // application's; the action's icon has to come through unchanged.
    paths.installedEntry = writeFile(QStringLiteral("shelvara.desktop"),
                                     "[Desktop Entry]\nType=Application\nName=Shelvara\nIcon=shelvara\n"
                                     "Exec=shelvara %u\n\n[Desktop Action New]\nName=New\nIcon=other\n");
    paths.userEntry = folder + QStringLiteral("/applications/shelvara.desktop");
    paths.iconFolder = folder + QStringLiteral("/icons");

    WindowIconHost host(defaults, paths);
    // Starts out holding an error, so finding it empty afterwards shows that the completion was
    // called, and called with success.
    std::optional<platform::Error> answer = platform::Error::generic(QStringLiteral("not called"));
    host.setAlternateIconName(QStringLiteral("AppIconLaunched"), [&](auto error) { answer = error; });
    EXPECT_FALSE(answer);
    // Icons cannot be compared directly, so both are drawn at 32 pixels and their images compared.
    // The second check makes sure that the two pictures differ at all.
    EXPECT_EQ(QApplication::windowIcon().pixmap(32).toImage(),
              picture(AlternativeIcon::launchedIcon).pixmap(32).toImage());
    EXPECT_NE(QApplication::windowIcon().pixmap(32).toImage(),
              picture(AlternativeIcon::defaultIcon).pixmap(32).toImage());

    // A new host over the same preferences, as at the next start, knows the choice.
    WindowIconHost later(defaults, paths);
    EXPECT_EQ(later.alternateIconName(), QStringLiteral("AppIconLaunched"));

    QFile entry(paths.userEntry);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(entry.readAll());
    entry.close();
    const QString iconPath = paths.iconFolder + QStringLiteral("/shelvara-app-icon-launched.svg");
    // The line breaks on both sides make this match a whole line, so a longer path that merely
    // begins the same way would not do.
    EXPECT_TRUE(written.contains(QStringLiteral("\nIcon=") + iconPath + QLatin1Char('\n')))
        << written.toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("Icon=shelvara\n")));
    EXPECT_TRUE(written.contains(QStringLiteral("Icon=other"))); // other groups keep theirs
    EXPECT_TRUE(QFile::exists(iconPath));

    // An unknown name changes nothing; the primary icon removes the copy that was ours.
    host.setAlternateIconName(QStringLiteral("NoSuchIcon"), [&](auto error) { answer = error; });
    // The answer was empty after the first change, so this error belongs to the unknown name.
    EXPECT_TRUE(answer);
    EXPECT_EQ(host.alternateIconName(), QStringLiteral("AppIconLaunched"));
    host.setAlternateIconName(std::nullopt, [&](auto error) { answer = error; });
    EXPECT_FALSE(host.alternateIconName());
    EXPECT_FALSE(QFile::exists(paths.userEntry));

    // A copy the user made is left alone, and without an installed entry nothing is written.
    QDir().mkpath(QFileInfo(paths.userEntry).absolutePath());
    QFile own(paths.userEntry);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("[Desktop Entry]\nName=Mine\nIcon=mine\n");
    own.close();
    // The user's file lies where the host would put its own copy. The host has to tell the two
    // apart and leave this one as it is, down to the last byte. The completion may be left empty.
    host.setAlternateIconName(QStringLiteral("AppIconBlack"), {});
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), QByteArray("[Desktop Entry]\nName=Mine\nIcon=mine\n"));
    own.close();
    // Takes the user's file away, so that the last check can tell whether the host wrote one of
    // its own.
    QFile::remove(paths.userEntry);
    paths.installedEntry.clear();
    WindowIconHost uninstalled(defaults, paths);
    uninstalled.setAlternateIconName(QStringLiteral("AppIconWhite"), {});
    EXPECT_FALSE(QFile::exists(paths.userEntry));
    // The choice is saved even when there is no desktop entry to follow it.
    EXPECT_EQ(uninstalled.alternateIconName(), QStringLiteral("AppIconWhite"));
}

// The fake setting notes each call by name, so one comparison catches a button that asks for the
// wrong link and one that asks twice.
TEST(InfoPresenter, EachLinkButtonAsksForItsLink) {
    auto setting = std::make_shared<FakeSetting>();
    InfoPresenter presenter(setting);
    presenter.redditDidTap();
    presenter.websiteDidTap();
    presenter.twitterDidTap();
    presenter.facebookDidTap();
    EXPECT_EQ(setting->calls, (QStringList{"reddit", "website", "twitter", "facebook"}));
}

// The welcome sheet shows at each start until the user has gone through it (a start that ends while it
// shows leaves it for the next), then never again.
TEST(Onboarding, ShowsItsRowsInOrderAndOnceOnly) {
    // The rows: adding, the library, the wishlist, where the library is kept.
    const auto models = OnboardingPresenter::viewModels();
    // The loop below reads four rows by index, so any other number has to end the test here.
    ASSERT_EQ(models.size(), 4);
    // The numbers in the keys do not follow the order on the screen: the row with key 3 comes
    // first. The tints are listed in screen order, too.
    const QStringList keys{"Onboarding3Title", "Onboarding1Title", "Onboarding2Title", "Onboarding4Title"};
    const QList<QColor> tints{QColor(52, 199, 89), QColor(255, 149, 0), QColor(255, 59, 48),
                              QColor(0, 122, 255)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(models[i].title, Localized::string(keys[i]));
        EXPECT_EQ(models[i].tintColor, tints[i]);
    }

    SettingsLibrary library;
    // A missing key counts as a first launch. The standard preferences are shared by the whole
    // test program, so the key is removed here and not left to whatever ran before.
    platform::UserDefaults::standard().remove(Preferences::isFirstLaunchKey); // a fresh preferences file
    // Opens a library window as a start would. The sheet comes up while the queue is drained, and
    // the caller has to keep the returned coordinator for as long as it wants to look at its
    // children.
    const auto openLibrary = [&](platform::Window& window) {
        auto navigation = platform::ViewController::make<MainNavigationController>();
        auto coordinator = std::make_shared<NavigateCoordinator>(navigation, library.factory,
                                                                 BookState::library, AppLinks::defaults());
        coordinator->start();
        window.resize(900, 700);
        window.setRootViewController(navigation);
        window.show();
        testsupport::drainMainQueue();
        return coordinator;
    };
    {
        // A start that ends with the sheet shown.
        platform::Window ended;
        auto shown = openLibrary(ended);
        ASSERT_EQ(shown->childCoordinators().size(), 1u);
        // Showing the sheet does not use up the first launch; that happens when the user presses
        // its button.
        EXPECT_TRUE(Preferences().isFirstLaunch());
        // Another list of the same start asks too; the one sheet shown is enough.
        platform::Window other;
        EXPECT_TRUE(openLibrary(other)->childCoordinators().empty());
        other.close();
        // The window is closed and the queue drained before the next start, so that the sheet of
        // this one no longer counts as shown.
        ended.close();
        testsupport::drainMainQueue();
    }
    platform::Window first;
    auto coordinator = openLibrary(first);
    EXPECT_TRUE(Preferences().isFirstLaunch());
    ASSERT_EQ(coordinator->childCoordinators().size(), 1u);
    // The single child could be any coordinator; the cast makes sure that it is the onboarding.
    auto onboarding = std::dynamic_pointer_cast<OnboardingCoordinator>(coordinator->childCoordinators()[0]);
    ASSERT_TRUE(onboarding);
    EXPECT_TRUE(onboarding->navigationController()->isPresented());
    auto screen = onboarding->screen();
    EXPECT_EQ(screen->titleLabel()->text(), text("OnboardingTitle"));
    ASSERT_EQ(screen->rows().size(), 4);
    EXPECT_EQ(screen->rows()[0]->titleLabel()->text(), text("Onboarding3Title"));
    screen->show(OnboardingPresenter::viewModels()); // shown again: still four rows
    EXPECT_EQ(screen->rows().size(), 4);

    // Finishing the sheet has to do four things: record that the first launch is over, take the
    // child coordinator away, close the sheet, and let go of the presenter. The local pointers
    // keep the screen and its coordinator alive so that this can be checked.
    screen->buttonDidTap();
    testsupport::drainMainQueue();
    EXPECT_FALSE(Preferences().isFirstLaunch());
    EXPECT_TRUE(coordinator->childCoordinators().empty());
    EXPECT_FALSE(onboarding->navigationController()->isPresented());
    EXPECT_FALSE(screen->presenter);
    first.close();

    platform::Window second;
    auto again = openLibrary(second);
    // Same preferences, but the launch is now recorded, so the coordinator starts without a child.
    EXPECT_TRUE(again->childCoordinators().empty());
    second.close();
    testsupport::drainMainQueue();
}

#include "ShellTestSupport.h"
#include "app/shell/window/MainSidebarViewController.h"
#include "app/shell/window/MainSplitViewController.h"
#include "app/shell/window/MainTabBarController.h"
#include "app/shell/window/SidebarCoordinator.h"
#include "kit/model/Colors.h"
#include "kit/persistence/NotificationCenterName.h"
#include "platform/core/Localized.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Window.h"

#include <QTabBar>
#include <gtest/gtest.h>

using namespace shelltest;
using platform::IndexPath;
using Column = platform::SplitViewController::Column;

namespace {

Tag tag(const QString& id, const QString& name, std::optional<QColor> color = QColor(Qt::red)) {
    return Tag(id, name, color, 0);
}

// The id is derived from the name: "A" becomes tag-A. A test that renames a tag has to build it
// with tag() and its old id, or it would stand for a different tag.
QList<Tag> tagsNamed(const QStringList& names) {
    QList<Tag> tags;
    for (const QString& name : names)
        tags.append(tag(QStringLiteral("tag-") + name, name));
    return tags;
}

// In the snapshot, section 0 holds the top-level screens and has no header. Sections 1 (reading
// statuses), 2 (tags) and 3 (series) keep their header at row 0, so their entries start at row 1.
// The index numbers in the tests rest on this.
class SidebarTest : public ::testing::Test {
protected:
    void SetUp() override {
        tags->answer = tagsNamed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        series->answer = QList<Series>{Series(QStringLiteral("series-1"), QStringLiteral("Dune")),
                                       Series(QStringLiteral("series-2"), QStringLiteral("Foundation"))};
        library.factory->tagsStandIn = tags;
        library.factory->seriesStandIn = series;
        const ScreenProviders providers = standInProviders(log);
        auto make = [&](const ScreenProviders::TopLevel& provider) {
            return provider(platform::ViewController::make<platform::NavigationController>(), library.factory,
                            AppLinks::standard());
        };
        tabBar = platform::ViewController::make<MainTabBarController>(
            make(providers.library), make(providers.wishlist), make(providers.statistics),
            make(providers.quotes), nullptr);
        sidebar = platform::ViewController::make<MainSidebarViewController>(
            library.factory, AppLinks::standard(), providers, tabBar);
        split = MainSplitViewController::makeSplitViewController(tabBar, sidebar);
        window.setRootViewController(split);
        window.show();
        waitForContent(3, 2);
    }
    // Work still queued for the main queue runs here, while the fixture's members exist; they are
    // destroyed after TearDown.
    void TearDown() override {
        window.hide();
        testsupport::drainMainQueue();
    }

    // Waits until the tag and series sections hold that many entries (besides their headers).
    void waitForContent(int tagCount, int seriesCount) {
        // The header counts as an item, so three tags make a section of four. Both sections must
        // match in the same poll. On a timeout the message shows the item counts and how often
        // each repository was asked, which tells a missing fetch from a result that was not shown.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto* source = sidebar->dataSource();
            return source && source->snapshot().numberOfItemsInSection(2) == tagCount + 1 &&
                   source->snapshot().numberOfItemsInSection(3) == seriesCount + 1;
        })) << sidebar->dataSource()->snapshot().numberOfItemsInSection(2)
            << " " << sidebar->dataSource()->snapshot().numberOfItemsInSection(3) << " fetches "
            << tags->fetches << " " << series->fetches;
    }
    // Returns a reference into the snapshot, not a copy; a test that needs the state from before a
    // reload has to copy it.
    const std::vector<SidebarItem>& items(int section) const {
        return sidebar->dataSource()->snapshot().itemsInSection(section);
    }
    // An id that is not listed fails the test, and the path {-1, -1} stands in so that reading the
    // empty optional does not throw.
    IndexPath pathOf(SidebarSection section, const QString& id) const {
        auto path = sidebar->indexPath(section, id);
        EXPECT_TRUE(path.has_value()) << id.toStdString();
        return path.value_or(IndexPath{-1, -1});
    }
    // The path is looked up anew at each call, so choosing by id still works after a reload has
    // moved the rows.
    void choose(SidebarSection section, const QString& id) { sidebar->didSelectItem(pathOf(section, id)); }
    // The wait looks at counts alone, so the new tags should differ in number from the rows on
    // show; with an equal number the old rows would satisfy it at once. The series count comes
    // from the current answer, whether set by SetUp or by the test.
    void reloadWith(const QList<Tag>& newTags) {
        tags->answer = newTags;
        postNotification(platform::NotificationCenter::defaultCenter(),
                         NotificationCenterName::booksDidUpdate);
        waitForContent(int(newTags.size()), int(series->answer.value_or(QList<Series>()).size()));
    }
    // This column holds either the tab bar controller or the navigation controller of a list, so
    // comparing the pointer tells which is shown.
    std::shared_ptr<platform::ViewController> secondary() const {
        return split->viewController(Column::secondary);
    }
    // Searches from the newest list back: when a list was made twice under one name, the later one
    // is returned. Gives null when no list of that name was made.
    std::shared_ptr<StandInCoordinator> listNamed(const QString& name) const {
        for (auto it = log->lists.rbegin(); it != log->lists.rend(); ++it)
            if ((*it)->name == name)
                return *it;
        return nullptr;
    }

    TestLibrary library;
    std::shared_ptr<ProviderLog> log = std::make_shared<ProviderLog>();
    // The repositories are shared with the factory, so a test can change an answer here and the
    // next fetch returns it.
    std::shared_ptr<StandInTagRepository> tags = std::make_shared<StandInTagRepository>();
    std::shared_ptr<StandInSeriesRepository> series = std::make_shared<StandInSeriesRepository>();
    std::shared_ptr<MainTabBarController> tabBar;
    std::shared_ptr<MainSidebarViewController> sidebar;
    std::shared_ptr<MainSplitViewController> split;
    // Declared last and therefore destroyed first, before the fixture lets go of the controllers.
    platform::Window window;
};

} // namespace

TEST_F(SidebarTest, ListsTheTopLevelScreensTheStatusesTheTagsAndTheSeries) {
    const auto& ids = SidebarContent::mainIds();
    const auto& main = items(0);
    ASSERT_EQ(main.size(), 4u);
    EXPECT_EQ(main[0].id, ids.library);
    EXPECT_EQ(main[1].id, ids.wishlist);
    EXPECT_EQ(main[2].id, ids.statistics);
    EXPECT_EQ(main[3].id, ids.quotes);
    EXPECT_EQ(main[0].title, platform::Localized::string(QStringLiteral("Library")));
    for (const auto& item : main) {
        EXPECT_EQ(item.type, SidebarItemType::row);
        EXPECT_TRUE(item.image.has_value());
    }

    const auto& statuses = items(1);
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[0].type, SidebarItemType::header);
    EXPECT_EQ(statuses[0].title, platform::Localized::string(QStringLiteral("ReadingStatusTitle")));
    EXPECT_EQ(statuses[1].id, QStringLiteral("to-read"));
    EXPECT_EQ(statuses[2].id, QStringLiteral("reading"));
    EXPECT_EQ(statuses[3].id, QStringLiteral("read"));

    // Row 0 is the header, so the third tag, C, is at index 3.
    const auto& tagItems = items(2);
    EXPECT_EQ(tagItems[0].title, platform::Localized::string(QStringLiteral("Tags")));
    EXPECT_EQ(tagItems[1].id, QStringLiteral("tag-A"));
    EXPECT_EQ(tagItems[3].title, QStringLiteral("C"));
    const auto& seriesItems = items(3);
    EXPECT_EQ(seriesItems[0].title, platform::Localized::string(QStringLiteral("Series")));
    EXPECT_EQ(seriesItems[2].title, QStringLiteral("Foundation"));

    // The main ids stay for the run; header ids are new each time a section is built.
    EXPECT_EQ(SidebarContent::mainSection().items[0].id, ids.library);
    EXPECT_NE(SidebarContent::tagsSection({}).header->id, SidebarContent::tagsSection({}).header->id);
    // The library is chosen at start.
    EXPECT_EQ(sidebar->lastSelected(),
              (MainSidebarViewController::Selection{SidebarSection::main, ids.library}));
    // The library is the first tab, so the choice made at start shows the tab bar controller at
    // index 0.
    EXPECT_EQ(secondary(), tabBar);
    EXPECT_EQ(tabBar->selectedIndex(), 0);
}

// Samples two pixels: the centre lies inside the circle and has its colour, while the corner lies
// outside and stays transparent.
TEST(SidebarContent, ATagWithoutColourShowsADarkGreenCircle) {
    const SidebarItem item =
        SidebarContent::tagItem(Tag(QStringLiteral("t"), QStringLiteral("T"), std::nullopt, 0));
    ASSERT_TRUE(item.image.has_value());
    const QImage& image = *item.image;
    // The image is measured in device pixels. At a ratio of 2 it has twice the diameter in pixels
    // on a side, and the division brings it back to the diameter.
    EXPECT_EQ(image.width() / image.devicePixelRatio(), SidebarContent::tagCircleDiameter);
    // The rgb() values are compared because QColor's own equality also looks at how the colour is
    // specified.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).rgb(), Colors::darkGreen().rgb());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    const SidebarItem red =
        SidebarContent::tagItem(tag(QStringLiteral("t"), QStringLiteral("T"), QColor(Qt::red)));
    EXPECT_EQ(red.image->pixelColor(red.image->width() / 2, red.image->height() / 2).rgb(),
              QColor(Qt::red).rgb());
    // Another colour makes another entry.
    EXPECT_FALSE(item == red);
}

// Goes through three states: no tags and series at all, one tag, and then a fetch that fails and
// must leave that one tag listed.
TEST_F(SidebarTest, EmptySectionsKeepTheirHeaderAndAFailedFetchChangesNothing) {
    tags->answer = QList<Tag>();
    series->answer = QList<Series>();
    postNotification(platform::NotificationCenter::defaultCenter(), NotificationCenterName::booksDidUpdate);
    waitForContent(0, 0);
    EXPECT_EQ(items(2)[0].type, SidebarItemType::header);
    EXPECT_EQ(items(3)[0].type, SidebarItemType::header);

    reloadWith(tagsNamed({QStringLiteral("X")}));
    // Read before the notice is posted, so that the wait below ends on the fetch this notice
    // causes.
    const int fetches = tags->fetches;
    tags->answer = platform::fail(platform::Error::generic(QStringLiteral("store gone")));
    postNotification(platform::NotificationCenter::defaultCenter(), NotificationCenterName::booksDidUpdate);
    // A failed fetch changes no rows that waitForContent could watch for, so the fetch counter is
    // watched instead. Draining the queue afterwards lets a result that is waiting there be
    // handled before the rows are checked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return tags->fetches > fetches; }));
    testsupport::drainMainQueue();
    ASSERT_EQ(items(2).size(), 2u);
    EXPECT_EQ(items(2)[1].title, QStringLiteral("X"));
}

TEST_F(SidebarTest, ALibraryChangeReloadsTagsAndSeriesOnlyAndExpandsThemAgain) {
    // Copied by value, since a reference from items() could not preserve the earlier state across
    // the reload.
    const std::vector<SidebarItem> mainBefore = items(0);
    const std::vector<SidebarItem> statusesBefore = items(1);
    sidebar->setSectionExpanded(SidebarSection::tags, false);
    EXPECT_EQ(items(2).size(), 1u); // collapsed: the header only

    QList<Tag> renamed =
        tagsNamed({QStringLiteral("A"), QStringLiteral("B2"), QStringLiteral("C"), QStringLiteral("D")});
    // tagsNamed gave this tag the id tag-B2. Putting tag-B back makes it the same tag under a new
    // title instead of one deleted and one added.
    renamed[1] = tag(QStringLiteral("tag-B"), QStringLiteral("B2"));
    // The wait needs five items in the tag section, the header and four tags. A collapsed section
    // holds one, so the wait ends once the reload has expanded it.
    reloadWith(renamed);
    EXPECT_TRUE(sidebar->isSectionExpanded(SidebarSection::tags));
    EXPECT_EQ(items(2)[2].title, QStringLiteral("B2"));
    EXPECT_EQ(items(0), mainBefore);
    EXPECT_EQ(items(1), statusesBefore);
}

TEST_F(SidebarTest, TopLevelEntriesShowTheTabBarControllerWithTheirTab) {
    const auto& ids = SidebarContent::mainIds();
    // The place in this array is also the index of the tab.
    const QString order[] = {ids.library, ids.wishlist, ids.statistics, ids.quotes};
    // Runs downwards because the library, index 0, is already chosen at start: this way every step
    // has to change the tab, from 0 to 3, then to 2, 1 and 0.
    for (int index = 3; index >= 0; --index) {
        choose(SidebarSection::main, order[index]);
        EXPECT_EQ(tabBar->selectedIndex(), index);
        EXPECT_EQ(secondary(), tabBar);
    }
    // Puts a list in the secondary column, so that the next choice has to bring the tab bar
    // controller back.
    choose(SidebarSection::readingStatus, QStringLiteral("read"));
    EXPECT_NE(secondary(), tabBar);
    // A top-level entry is handled again even when it is the one chosen before.
    choose(SidebarSection::main, ids.library);
    EXPECT_EQ(secondary(), tabBar);
    EXPECT_EQ(tabBar->selectedIndex(), 0);
    // Switching to a list and back neither adds nor loses a tab.
    EXPECT_EQ(tabBar->viewControllers().size(), 4u);
}

TEST_F(SidebarTest, ReadingStatusListsAreMadeOnceAndShownAgainAsLeft) {
    choose(SidebarSection::readingStatus, QStringLiteral("to-read"));
    auto toRead = listNamed(QStringLiteral("toRead"));
    ASSERT_TRUE(toRead);
    EXPECT_EQ(toRead->starts, 1);
    EXPECT_EQ(secondary(), toRead->navigationController());
    // Leaves a mark on the list's navigation stack: if the list were made again later, the pushed
    // screen would be missing.
    toRead->navigationController()->pushViewController(
        platform::ViewController::make<CountingScreen>(QStringLiteral("pushed")), false);

    choose(SidebarSection::readingStatus, QStringLiteral("to-read")); // the chosen entry: nothing
    choose(SidebarSection::readingStatus, QStringLiteral("reading"));
    choose(SidebarSection::main, SidebarContent::mainIds().wishlist);
    choose(SidebarSection::readingStatus, QStringLiteral("to-read"));
    EXPECT_EQ(secondary(), toRead->navigationController());
    // The list's first screen and the pushed one.
    EXPECT_EQ(toRead->navigationController()->viewControllers().size(), 2u);
    EXPECT_EQ(log->lists.size(), 2u); // to read and reading
    EXPECT_EQ(sidebar->listCache().count(SidebarListCache::Kind::readStatus), 2);
}

TEST_F(SidebarTest, AtMostFiveTagListsStayTheFirstMadeLeavingFirst) {
    const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                            QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")};
    reloadWith(tagsNamed(names));
    // Makes the lists for A to E, which fills the cache to its limit of five.
    for (const QString& name : names.mid(0, 5))
        choose(SidebarSection::tags, QStringLiteral("tag-") + name);
    auto first = listNamed(QStringLiteral("tag:tag-A:A"));
    ASSERT_TRUE(first);
    // Choosing a kept list again does not refresh its place: A still leaves first.
    choose(SidebarSection::tags, QStringLiteral("tag-A"));
    EXPECT_EQ(secondary(), first->navigationController());
    // The sixth list pushes out the one made first, A.
    choose(SidebarSection::tags, QStringLiteral("tag-F"));

    EXPECT_EQ(sidebar->listCache().count(SidebarListCache::Kind::tags), 5);
    EXPECT_FALSE(sidebar->listCache().coordinator(SidebarListCache::Kind::tags, QStringLiteral("tag-A")));
    testsupport::drainMainQueue(); // its screens are torn down on the next turn
    EXPECT_EQ(first->screen->tearDowns, 1);
    EXPECT_TRUE(first->navigationController()->viewControllers().empty());
    // New ids go to the front: after A to F the first is F, and the oldest stands at the back,
    // where eviction takes it.
    EXPECT_EQ(sidebar->listCache().order(SidebarListCache::Kind::tags).first(), QStringLiteral("tag-F"));

    choose(SidebarSection::tags, QStringLiteral("tag-A"));
    auto again = listNamed(QStringLiteral("tag:tag-A:A"));
    EXPECT_NE(again, first);
    // Six lists for A to F, and the seventh for A, which had to be made again after its eviction.
    EXPECT_EQ(log->lists.size(), 7u);
}

TEST_F(SidebarTest, TheChoiceFollowsItsEntryWhenAReloadMovesTheRows) {
    choose(SidebarSection::tags, QStringLiteral("tag-B"));
    // Section 2, with the header at row 0, A at row 1 and B at row 2.
    EXPECT_EQ(sidebar->selectedIndexPath(), (IndexPath{2, 2}));
    const auto listsBefore = log->lists.size();

    // A new tag sorts before B: B moves down one row.
    reloadWith(
        tagsNamed({QStringLiteral("A"), QStringLiteral("AA"), QStringLiteral("B"), QStringLiteral("C")}));
    // The choice is kept by id, not by row: AA now takes row 2 and B is found at row 3.
    EXPECT_EQ(sidebar->selectedIndexPath(), (IndexPath{2, 3}));
    sidebar->didSelectItem({2, 3}); // B again: nothing
    EXPECT_EQ(log->lists.size(), listsBefore);
    sidebar->didSelectItem({2, 2}); // the new tag that stands where B stood is opened
    ASSERT_TRUE(listNamed(QStringLiteral("tag:tag-AA:AA")));
    EXPECT_EQ(secondary(), listNamed(QStringLiteral("tag:tag-AA:AA"))->navigationController());
}

// Taps the header rows of sections 1 to 3, the last being the header of the chosen entry's own
// section. Section 0 is left out because its row 0 is the library.
TEST_F(SidebarTest, AHeaderKeepsThePreviousChoice) {
    choose(SidebarSection::series, QStringLiteral("series-2"));
    const auto chosen = sidebar->lastSelected();
    const auto shown = secondary();
    for (int section = 1; section <= 3; ++section)
        sidebar->didSelectItem({section, 0});
    EXPECT_EQ(sidebar->lastSelected(), chosen);
    EXPECT_EQ(secondary(), shown);
}

TEST_F(SidebarTest, AReloadDropsTheListsOfDeletedTagsAndLeavesAGoneChoiceForTheLibrary) {
    // C is chosen before A, so that A is on show when it is deleted while C waits in the cache.
    // The reload must drop the first and leave the second alone.
    choose(SidebarSection::tags, QStringLiteral("tag-C"));
    choose(SidebarSection::tags, QStringLiteral("tag-A"));
    auto listA = listNamed(QStringLiteral("tag:tag-A:A"));
    auto listC = listNamed(QStringLiteral("tag:tag-C:C"));

    reloadWith(tagsNamed({QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_FALSE(sidebar->listCache().coordinator(SidebarListCache::Kind::tags, QStringLiteral("tag-A")));
    testsupport::drainMainQueue();
    EXPECT_EQ(listA->screen->tearDowns, 1);
    EXPECT_TRUE(listA->navigationController()->viewControllers().empty());
    // Pruning removes the list but leaves its id in the order, so the order can hold more ids than
    // there are lists.
    EXPECT_TRUE(sidebar->listCache().order(SidebarListCache::Kind::tags).contains(QStringLiteral("tag-A")));
    EXPECT_EQ(sidebar->listCache().coordinator(SidebarListCache::Kind::tags, QStringLiteral("tag-C")), listC);
    EXPECT_EQ(listC->screen->tearDowns, 0);
    // The emptied list is not left on screen.
    EXPECT_EQ(sidebar->lastSelected()->id, SidebarContent::mainIds().library);
    EXPECT_EQ(secondary(), tabBar);
}

TEST_F(SidebarTest, ATabChosenInTheTabBarChoosesItsTopLevelEntry) {
    tabBar->tabBar()->setCurrentIndex(2); // as a click on the (hidden) tab bar does
    EXPECT_EQ(sidebar->lastSelected()->id, SidebarContent::mainIds().statistics);
    // The top-level section has no header, so the row equals the tab index.
    EXPECT_EQ(sidebar->selectedIndexPath(), (IndexPath{0, 2}));
}

// Follows one settings flow through its life. While it is presented, the sidebar's coordinator
// holds it as a child and its view controller on a stack; both must be empty after closing, and a
// further press makes a second flow.
TEST_F(SidebarTest, TheSettingsOpenOnceWhilePresentedAndAgainAfterClosing) {
    ASSERT_EQ(sidebar->navigationItem().rightBarButtonItems().size(), 1u);
    auto button = sidebar->navigationItem().rightBarButtonItems().front();
    auto coordinator = sidebar->sidebarCoordinator();
    button->trigger();
    testsupport::drainMainQueue();
    ASSERT_EQ(log->settings.size(), 1u);
    auto flow = log->settings[0]->flowViewController();
    EXPECT_TRUE(flow->isPresented());
    EXPECT_EQ(flow->presentingViewController(), sidebar);
    EXPECT_EQ(coordinator->childCoordinators().size(), 1u);
    EXPECT_EQ(coordinator->childViewControllerStack().size(), 1u);
    EXPECT_EQ(log->settings[0]->parentCoordinator(), coordinator);

    // Pressed again while shown: nothing new.
    button->trigger();
    // Asks directly as well, so that both ways in are covered while the sheet is up.
    sidebar->showSettings();
    testsupport::drainMainQueue();
    EXPECT_EQ(log->settings.size(), 1u);
    EXPECT_EQ(coordinator->childCoordinators().size(), 1u);

    // The user closes the sheet: the flow ends.
    EXPECT_TRUE(flow->requestUserDismissal());
    testsupport::drainMainQueue();
    EXPECT_TRUE(coordinator->childCoordinators().empty());
    EXPECT_TRUE(coordinator->childViewControllerStack().empty());
    EXPECT_EQ(log->settings[0]->screen->tearDowns, 1);

    button->trigger();
    testsupport::drainMainQueue();
    EXPECT_EQ(log->settings.size(), 2u);
    EXPECT_TRUE(log->settings[1]->flowViewController()->isPresented());
}

TEST_F(SidebarTest, TheHeaderChevronCollapsesAndExpandsItsSection) {
    auto* view = sidebar->collectionView();
    const IndexPath header{1, 0};
    // Just the size is used, as the points given to tapItem are relative to the item.
    const QRect rect = view->rectForItem(header);
    // Eight pixels from the right edge, halfway down, lands on the chevron.
    view->tapItem(header, QPoint(rect.width() - 8, rect.height() / 2));
    // The section may change after the tap has returned, so its state is polled.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !sidebar->isSectionExpanded(SidebarSection::readingStatus); }));
    EXPECT_EQ(items(1).size(), 1u);
    EXPECT_EQ(sidebar->lastSelected()->id, SidebarContent::mainIds().library); // not a choice
    view->tapItem(header, QPoint(rect.width() - 8, rect.height() / 2));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return sidebar->isSectionExpanded(SidebarSection::readingStatus); }));
    // The header and the three statuses are back.
    EXPECT_EQ(items(1).size(), 4u);
    // A click on the rest of the header is a header tap: the choice stays.
    view->tapItem(header, QPoint(20, rect.height() / 2));
    testsupport::drainMainQueue();
    EXPECT_TRUE(sidebar->isSectionExpanded(SidebarSection::readingStatus));
    EXPECT_EQ(sidebar->lastSelected()->id, SidebarContent::mainIds().library);
}

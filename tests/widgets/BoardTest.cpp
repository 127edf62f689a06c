/*
 * Drives the widget board at three depths: a presenter over a fake view and a provider that counts
 * its requests, the same presenter over the real widgets with a test library and preferences file,
 * and finally the real window with its menus and dialog. Attaching a view makes the presenter show
 * placeholders and ask each tile's provider for a timeline, whose entry comes back later through
 * the main queue. The tests therefore set up the library, the clock and the held answers before
 * attaching, and drain or wait before they look at the view. Timelines shown and requests made are
 * running totals, so expected numbers grow along a test.
 */
#include "WidgetsTestSupport.h"

#include "kit/persistence/WidgetCenter.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/ui/DesktopServices.h"
#include "support/TestEnvironment.h"
#include "widgets/BookChoiceDialog.h"
#include "widgets/BookProgressProvider.h"
#include "widgets/BookProgressWidget.h"
#include "widgets/BookQuoteProvider.h"
#include "widgets/BookQuoteWidget.h"
#include "widgets/WidgetBoardPresenter.h"
#include "widgets/WidgetBoardWindow.h"
#include "widgets/WidgetEntry.h"
#include "widgets/WidgetTileView.h"
#include "widgets/Widgets.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <gtest/gtest.h>

using namespace widgetstest;

namespace {

// A window stand-in that records what the presenter shows.
class FakeBoardView : public WidgetBoardViewProtocol {
public:
    // Replaced as a whole by each showTiles, so its size is the number of tiles on the board now.
    QList<WidgetTile> tiles;
    // The latest entry per instance id, from either showTiles or showEntry. Nothing is taken out
    // when a tile goes away, so look at tiles, not here, to tell whether a tile is still on the
    // board.
    QHash<QString, WidgetEntry> entries;
    // Counts showEntry calls alone. Placeholders arrive with showTiles and leave it at 0, so after
    // one placeholder and one answered timeline it reads 1.
    int entriesShown = 0;
    // Without a value until choices are offered, which keeps "nothing was offered" apart from "an
    // empty list was offered".
    std::optional<QList<INBookIdentifier>> choices;
    std::optional<QString> chosen;
    QStringList messages;

    void showTiles(const QList<WidgetTile>& shown) override {
        tiles = shown;
        for (const WidgetTile& tile : shown)
            entries.insert(tile.instanceId, tile.entry);
    }
    void showEntry(const QString& instanceId, const WidgetEntry& entry) override {
        entries.insert(instanceId, entry);
        ++entriesShown;
    }
    void showBookChoices(const QString&, const QList<INBookIdentifier>& offered,
                         const std::optional<QString>& current) override {
        choices = offered;
        chosen = current;
    }
    void showMessage(const QString& message) override { messages.append(message); }

    // Works for progress entries only: std::get throws std::bad_variant_access when the tile holds
    // another kind of entry. An id without an entry is looked up as a default-made WidgetEntry.
    BookViewModel book(const QString& id) const {
        return std::get<BookProgressEntry>(entries.value(id)).book;
    }
};

// A widget whose timelines count up ("1", "2", ...) and ask for a successor after the given wait, or never;
// it can hold its answers back until the test releases them.
class CountingProvider : public WidgetTimelineProvider {
public:
    // State common to a CountingWidget, every provider it makes and the test. The test can thus
    // count requests and release answers without ever reaching the provider that the presenter
    // uses.
    struct Shared {
        // Raised before an answer is made, so the first timeline is titled "1". Placeholders and
        // snapshots do not count.
        int requests = 0;
        // Minutes from the moment of the request to the next reload; no value gives the policy
        // that never reloads.
        std::optional<int> reloadAfterMinutes;
        bool holdAnswers = false;
        // Held answers in the order of their requests. Running one does not remove it, so held[0]
        // stays the first request's answer whatever the order of release.
        std::vector<std::function<void()>> held;
    };
    explicit CountingProvider(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    WidgetEntry placeholder() const override { return entry(u"placeholder"_qs); }
    void getSnapshot(const BookSelectionIntent&, EntryCompletion completion) override {
        completion(entry(u"snapshot"_qs));
    }
    void getTimeline(const BookSelectionIntent&, TimelineCompletion completion) override {
        // The number is fixed when the request comes in, not when it is answered. With two held
        // requests, releasing the second first shows "2", so a title tells which request it came
        // from.
        const int number = ++m_shared->requests;
        // Read from the platform clock so that a pinned clock decides the reload date: pinned at
        // 12:00 with 60 minutes, the next reload is due at exactly 13:00.
        const QDateTime now = platform::Clock::now();
        WidgetTimeline made{{entry(QString::number(number))},
                            m_shared->reloadAfterMinutes
                                ? TimelineReloadPolicy::after(now.addSecs(*m_shared->reloadAfterMinutes * 60))
                                : TimelineReloadPolicy::never()};
        // Copies the completion and the finished timeline, because a held answer runs after this
        // call has returned.
        auto answer = [completion, made] { completion(made); };
        if (m_shared->holdAnswers)
            m_shared->held.push_back(answer);
        else
            answer();
    }

private:
    static WidgetEntry entry(const QString& title) {
        BookViewModel book;
        book.id = u"B-"_qs + title;
        book.title = title;
        return BookProgressEntry{platform::Clock::now(), book, TimelineEntryRelevance{}};
    }
    std::shared_ptr<Shared> m_shared;
};

// A widget description that comes in the small size alone, so a large instance of its kind serves
// as an unsupported one. It has no selection handler, hence it suits tests that never choose a
// book.
class CountingWidget : public WidgetDescription {
public:
    CountingWidget(QString kind, std::optional<int> reloadAfterMinutes)
        : m_kind(std::move(kind)), shared(std::make_shared<CountingProvider::Shared>()) {
        shared->reloadAfterMinutes = reloadAfterMinutes;
    }
    QString kind() const override { return m_kind; }
    QString displayName() const override { return m_kind; }
    QString description() const override { return {}; }
    QList<WidgetFamily> supportedFamilies() const override { return {WidgetFamily::systemSmall}; }
    // Each call gives a new provider over the same shared state, so request numbers run on across
    // the tiles: the first tile gets "1", the second "2".
    std::shared_ptr<WidgetTimelineProvider> makeProvider() override {
        return std::make_shared<CountingProvider>(shared);
    }
    std::shared_ptr<BookSelectionIntentHandling> makeSelectionHandler() override { return nullptr; }

    QString m_kind;
    std::shared_ptr<CountingProvider::Shared> shared;
};

// A clock standing still at the moment, for as long as it is kept.
std::unique_ptr<platform::Clock::Scope> pinnedAt(const QDateTime& at) {
    // The moment is captured by value, since the scope goes on reading it after the caller's
    // argument is gone.
    return std::make_unique<platform::Clock::Scope>([at] { return at; });
}

// The configuration is left empty: no book is chosen, so a real widget follows the most recently
// updated one.
WidgetInstance placed(const QString& id, const QString& kind,
                      WidgetFamily family = WidgetFamily::systemSmall) {
    return WidgetInstance{id, kind, family, {}};
}

// Records the links instead of handing them to the desktop, and reports success for each.
class DesktopStandIn : public platform::DesktopServices {
public:
    QList<QUrl> opened;
    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return true;
    }
};

struct DesktopScope {
    std::shared_ptr<DesktopStandIn> desktop = std::make_shared<DesktopStandIn>();
    DesktopScope() { platform::DesktopServices::setShared(desktop); }
    ~DesktopScope() { platform::DesktopServices::setShared(nullptr); }
};

// The widgets over the test library, with the board's preferences in a fresh file.
struct RealBoard {
    // Must stay declared ahead of store, whose initializer dereferences it: members are built in
    // the order of declaration.
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(testsupport::makeTempDir() + u"/shelvara-widgets.json"_qs);
    std::shared_ptr<WidgetInstanceStore> store = std::make_shared<WidgetInstanceStore>(*defaults);
    Widgets bundle;
    // Made in the constructor's body, when bundle, store and view all exist. Attaching there means
    // the first timelines are already requested once the constructor returns.
    std::shared_ptr<WidgetBoardPresenter> presenter;
    std::shared_ptr<FakeBoardView> view = std::make_shared<FakeBoardView>();

    // `unavailable`: why the program found that the library cannot be opened.
    explicit RealBoard(QList<WidgetInstance> instances,
                       std::optional<platform::Error> unavailable = std::nullopt)
        : bundle(std::move(unavailable)) {
        presenter = std::make_shared<WidgetBoardPresenter>(bundle.widgets(), store, std::move(instances));
        presenter->attach(view);
    }
    // The count is the total over all tiles since the start and a lower bound, not an exact
    // number. After a wait for 1, the next reload of a single tile is awaited with 2. It does not
    // tell which tile was answered.
    bool waitForTimelines(int count) const {
        return testsupport::waitUntil([&] { return presenter->timelinesShown() >= count; });
    }
};

// A progress tile "p" and a quote tile "q" over a library that cannot be read: both show their stand-by
// entries, and choosing a book for the one tile tells that the books cannot be read instead of offering
// any. `unavailable`: why the program found that the library cannot be opened, if it did.
void expectNothingReadFromTheLibrary(const QString& chosenTile,
                                     std::optional<platform::Error> unavailable = std::nullopt) {
    RealBoard board({placed(u"p"_qs, BookProgressWidget::kindName),
                     placed(u"q"_qs, BookQuoteWidget::kindName, WidgetFamily::systemMedium)},
                    std::move(unavailable));
    // A failed ASSERT leaves this helper only; the test that called it goes on with its own
    // checks.
    ASSERT_TRUE(board.waitForTimelines(2));
    EXPECT_EQ(board.view->book(u"p"_qs).title, BookProgressProvider::standByBook().title);
    EXPECT_EQ(std::get<BookQuoteEntry>(board.view->entries.value(u"q"_qs)).quote.quote,
              BookQuoteProvider::standByQuote().quote);
    board.presenter->chooseBook(chosenTile);
    // The message is awaited first because choosing is answered later. Checking at once that no
    // choices came would hold even if they were still on their way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !board.view->messages.isEmpty(); }));
    EXPECT_FALSE(board.view->choices.has_value());
}

} // namespace

// Holding the answers back keeps the placeholders on view long enough to be checked. Of the four
// instances, "c" has a kind no widget offers and "d" a size its kind lacks, which leaves two
// tiles.
TEST(WidgetBoard, TilesStartWithPlaceholdersThenShowTheirTimelines) {
    auto progress = std::make_shared<CountingWidget>(u"P"_qs, std::nullopt);
    auto presenter = std::make_shared<WidgetBoardPresenter>(
        std::vector<std::shared_ptr<WidgetDescription>>{progress}, nullptr,
        QList<WidgetInstance>{placed(u"a"_qs, u"P"_qs), placed(u"b"_qs, u"P"_qs),
                              // Another kind, or a size the kind does not come in, is not shown.
                              placed(u"c"_qs, u"Unknown"_qs),
                              placed(u"d"_qs, u"P"_qs, WidgetFamily::systemLarge)});
    auto view = std::make_shared<FakeBoardView>();
    // Has to be set before attach, which already requests the timelines; set later, the answers
    // would be given at once and nothing would be held.
    progress->shared->holdAnswers = true;
    presenter->attach(view);
    ASSERT_EQ(view->tiles.size(), 2);
    EXPECT_EQ(view->book(u"a"_qs).title, u"placeholder");
    EXPECT_EQ(view->book(u"b"_qs).title, u"placeholder");

    // Requests were made in the order of the tiles, so "a" owns answer 1 and "b" answer 2. The
    // drain below lets the answers reach the view before it is read.
    for (auto& answer : progress->shared->held)
        answer();
    testsupport::drainMainQueue();
    EXPECT_EQ(view->book(u"a"_qs).title, u"1");
    EXPECT_EQ(view->book(u"b"_qs).title, u"2");
}

// The quote widget asks for a successor after 60 minutes, the progress widget never does. Nothing
// here waits for real time: the test moves the pinned clock and calls reloadDueTimelines itself.
TEST(WidgetBoard, TimelinesAreRenewedWhenTheirPolicyComesDueOnTheClock) {
    auto progress = std::make_shared<CountingWidget>(u"P"_qs, std::nullopt);
    auto quote = std::make_shared<CountingWidget>(u"Q"_qs, 60);
    // Pinned before attach, so that the first timeline is dated moment() and its successor falls
    // on exactly moment(60).
    auto pinned = pinnedAt(moment());
    auto presenter = std::make_shared<WidgetBoardPresenter>(
        std::vector<std::shared_ptr<WidgetDescription>>{progress, quote}, nullptr,
        QList<WidgetInstance>{placed(u"p"_qs, u"P"_qs), placed(u"q"_qs, u"Q"_qs)});
    auto view = std::make_shared<FakeBoardView>();
    presenter->attach(view);
    testsupport::drainMainQueue();
    EXPECT_FALSE(presenter->nextReloadDate(u"p"_qs).has_value());
    EXPECT_EQ(presenter->nextReloadDate(u"q"_qs), moment(60));

    // The request numbers are totals since the start, not per step. The quote's run: due at 60,
    // asked at 60, due again at 120, so 119 brings nothing and 125 brings the third request.
    struct Step {
        int minutes;
        int progressRequests;
        int quoteRequests;
    };
    // Not yet due, due (only the quote), not due again until an hour after its new timeline.
    for (const Step& step : {Step{59, 1, 1}, Step{60, 1, 2}, Step{119, 1, 2}, Step{125, 1, 3}}) {
        // Assigning directly would build the new scope while the old one still lives and end the
        // old one after it. The reset ends the first before the second begins.
        pinned.reset();
        pinned = pinnedAt(moment(step.minutes));
        presenter->reloadDueTimelines();
        testsupport::drainMainQueue();
        EXPECT_EQ(progress->shared->requests, step.progressRequests) << step.minutes;
        EXPECT_EQ(quote->shared->requests, step.quoteRequests) << step.minutes;
    }
    // The hour counts from when the late reload was made, at 125, not from when it was due, at
    // 120: the next is at 185, not 180.
    EXPECT_EQ(presenter->nextReloadDate(u"q"_qs), moment(125 + 60));
    EXPECT_EQ(std::get<BookProgressEntry>(*presenter->entry(u"q"_qs)).book.title, u"3");
}

// One tile gets two requests, from attach and from the explicit reload, and both are held so that
// the test can answer them in the wrong order.
TEST(WidgetBoard, AnAnswerOfASupersededRequestIsDropped) {
    auto progress = std::make_shared<CountingWidget>(u"P"_qs, std::nullopt);
    auto presenter =
        std::make_shared<WidgetBoardPresenter>(std::vector<std::shared_ptr<WidgetDescription>>{progress},
                                               nullptr, QList<WidgetInstance>{placed(u"a"_qs, u"P"_qs)});
    auto view = std::make_shared<FakeBoardView>();
    progress->shared->holdAnswers = true;
    presenter->attach(view);
    presenter->reloadAllTimelines();
    ASSERT_EQ(progress->shared->held.size(), 2u);
    // The newer answer goes first. Were the older one still accepted afterwards, it would turn the
    // title from "2" back to "1".
    progress->shared->held[1]();
    testsupport::drainMainQueue();
    progress->shared->held[0]();
    testsupport::drainMainQueue();
    EXPECT_EQ(view->book(u"a"_qs).title, u"2");
    // The title alone could hide an old entry shown for a moment; a count of 1 shows that the
    // older answer never reached the view.
    EXPECT_EQ(view->entriesShown, 1);
}

TEST(WidgetBoard, TheReloadSignalOnTheSessionBusBringsNewTimelinesAndCloseSignalsMakeOneReload) {
    auto progress = std::make_shared<CountingWidget>(u"P"_qs, std::nullopt);
    auto presenter = std::make_shared<WidgetBoardPresenter>(
        std::vector<std::shared_ptr<WidgetDescription>>{progress}, nullptr,
        QList<WidgetInstance>{placed(u"a"_qs, u"P"_qs), placed(u"b"_qs, u"P"_qs)});
    auto view = std::make_shared<FakeBoardView>();
    presenter->attach(view);
    testsupport::drainMainQueue();
    ASSERT_EQ(presenter->timelinesShown(), 2);

    WidgetCenter::shared().reloadAllTimelines();
    ASSERT_TRUE(testsupport::waitUntil([&] { return presenter->timelinesShown() == 4; }));
    // Attaching used requests 1 and 2 for the two tiles, so the reload starts at 3 with tile "a".
    EXPECT_EQ(view->book(u"a"_qs).title, u"3");

    for (int signal = 0; signal < 5; ++signal)
        WidgetCenter::shared().reloadAllTimelines();
    // One reload of both tiles raises the total from 4 to 6, the least that the five signals must
    // bring.
    ASSERT_TRUE(testsupport::waitUntil([&] { return presenter->timelinesShown() >= 6; }));
    // A condition that never holds turns waitUntil into running the event loop for a fixed time;
    // its false result is expected and ignored.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(300)); // let late reloads show
    // Five separate reloads of two tiles would end at 4 + 10 = 14. Anything less means that
    // signals were joined; the bound is loose on purpose of timing, as a slow run may split them
    // into more than one reload.
    EXPECT_LT(presenter->timelinesShown(), 4 + 2 * 5) << "every signal made its own reload";
}

TEST(WidgetBoard, AChangeByAnotherProgramReloadsOnceThoughTheStoreAndTheReloadSignalBothTell) {
    const TestLibrary library = TestLibrary::open();
    library.insert(makeBook(u"B-1"_qs, u"First"_qs), moment(1));
    RealBoard board({placed(u"p"_qs, BookProgressWidget::kindName),
                     placed(u"q"_qs, BookQuoteWidget::kindName, WidgetFamily::systemMedium)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return board.view->book(u"p"_qs).title == u"First"; }));
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(300)); // late notices of the start
    // Taken after the quiet time, as notices from the start may add timelines of their own. A
    // baseline read too early would count those as part of the change below.
    const int before = board.presenter->timelinesShown();

    // Another program's commit: the store's change monitor tells both widgets' repositories, and the
    // program asks the widgets to reload (its repository asks as well), here after the change was shown.
    library.insert(makeBook(u"B-2"_qs, u"Second"_qs), moment(2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return board.view->book(u"p"_qs).title == u"Second"; }));
    WidgetCenter::shared().reloadAllTimelines();
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(500)); // let late reloads show
    // Two tiles answered once each give 2. Had the store's notice and the signal each caused a
    // reload, the total would have risen by 4.
    EXPECT_EQ(board.presenter->timelinesShown(), before + 2) << "one timeline per tile";
}

// The identifier holds a space and an ampersand to check the encoding: they become %20 and %26. An
// ampersand left bare would end the query value, and the link would name the book "B 1".
TEST(WidgetBoard, AClickOpensTheBookOfTheTileInTheApplication) {
    const TestLibrary library = TestLibrary::open();
    library.insert(makeBook(u"B 1&2"_qs, u"Linked"_qs), moment(1));
    DesktopScope desktop;
    RealBoard board({placed(u"p"_qs, BookProgressWidget::kindName),
                     placed(u"q"_qs, BookQuoteWidget::kindName, WidgetFamily::systemMedium)});
    // Both tiles show the book (a reload started by the library's late change notice can answer one tile
    // twice before the other once, so a count of timelines is not enough).
    const QString link = u"shelvara://book?id=B%201%262"_qs;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const QString& tile : {u"p"_qs, u"q"_qs}) {
            const auto url = entryURL(board.view->entries.value(tile));
            // Compared fully encoded, since QUrl's default text form shows the space decoded and
            // would not match the link.
            if (!url || url->toString(QUrl::FullyEncoded) != link)
                return false;
        }
        return true;
    }));
    board.presenter->didClickTile(u"p"_qs);
    board.presenter->didClickTile(u"q"_qs);
    board.presenter->didClickTile(u"unknown"_qs);
    // The click on an unknown tile is ignored, so three clicks open two links.
    ASSERT_EQ(desktop.desktop->opened.size(), 2);
    for (const QUrl& url : desktop.desktop->opened)
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), link);
}

TEST(WidgetBoard, ABookIsChosenFromTheSelectionChoicesAndKept) {
    const TestLibrary library = TestLibrary::open();
    library.insert(makeBook(u"B-Z"_qs, u"Zebra"_qs), moment(1));
    library.insert(makeBook(u"B-A"_qs, u"Aardvark"_qs), moment(2));
    library.insert(makeBook(u"B-10"_qs, u"Vol 10"_qs), moment(3));
    library.insert(makeBook(u"B-9"_qs, u"Vol 9"_qs), moment(4));
    RealBoard board({placed(u"p"_qs, BookProgressWidget::kindName)});
    ASSERT_TRUE(board.waitForTimelines(1));
    // No book is chosen yet, so the tile shows the one updated last, at moment(4).
    EXPECT_EQ(board.view->book(u"p"_qs).title, u"Vol 9");

    board.presenter->chooseBook(u"p"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return board.view->choices.has_value(); }));
    QStringList titles;
    for (const INBookIdentifier& choice : *board.view->choices)
        titles.append(choice.displayString);
    // Ordered by title with numbers compared by value: 9 comes before 10, where a plain character
    // comparison would put "Vol 10" first. The order of insertion plays no part.
    EXPECT_EQ(titles, (QStringList{u"Aardvark"_qs, u"Vol 9"_qs, u"Vol 10"_qs, u"Zebra"_qs}));
    EXPECT_FALSE(board.view->chosen.has_value());

    // Index 3 is Zebra, the book updated longest ago, so the tile can show it only because it was
    // chosen.
    board.presenter->didChooseBook(u"p"_qs, board.view->choices->at(3));
    ASSERT_TRUE(board.waitForTimelines(2));
    EXPECT_EQ(board.view->book(u"p"_qs).title, u"Zebra");
    // The fake's tiles change in showTiles alone, so this also checks that the presenter shows the
    // tiles anew after a choice.
    EXPECT_TRUE(board.view->tiles.at(0).hasChosenBook);

    // The choice is kept in the preferences and read back.
    const auto stored = board.store->load(board.bundle);
    ASSERT_EQ(stored.size(), 1);
    ASSERT_TRUE(stored[0].configuration.book.has_value());
    EXPECT_EQ(stored[0].configuration.book->identifier, u"B-Z"_qs);

    // Back to the most recently updated book.
    board.presenter->didChooseBook(u"p"_qs, std::nullopt);
    ASSERT_TRUE(board.waitForTimelines(3));
    EXPECT_EQ(board.view->book(u"p"_qs).title, u"Vol 9");
    // Clearing the choice is stored too; otherwise the next start would bring Zebra back.
    EXPECT_FALSE(board.store->load(board.bundle).at(0).configuration.book.has_value());
}

TEST(WidgetBoard, WidgetsAreAddedAndRemovedAndKeptInThePreferences) {
    TestLibrary::open();
    RealBoard board({});
    EXPECT_TRUE(board.view->tiles.isEmpty());
    board.presenter->addWidget(BookQuoteWidget::kindName, WidgetFamily::systemLarge);
    board.presenter->addWidget(BookQuoteWidget::kindName, WidgetFamily::systemSmall); // no small quote widget
    board.presenter->addWidget(u"Unknown"_qs, WidgetFamily::systemSmall);
    board.presenter->addWidget(BookProgressWidget::kindName, WidgetFamily::systemSmall);
    // Of the four calls two are taken: a size the kind lacks and an unknown kind are ignored and
    // leave neither a tile nor a stored entry.
    ASSERT_EQ(board.view->tiles.size(), 2);
    ASSERT_TRUE(board.waitForTimelines(2));
    auto stored = board.store->load(board.bundle);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].kind, BookQuoteWidget::kindName);
    EXPECT_EQ(stored[0].family, WidgetFamily::systemLarge);

    // The store is read again right after the call without any draining, so the presenter must
    // save before removeWidget returns.
    board.presenter->removeWidget(stored[0].id);
    stored = board.store->load(board.bundle);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].kind, BookProgressWidget::kindName);
    EXPECT_EQ(board.view->tiles.size(), 1);
}

TEST(WidgetInstanceStore, ReadsTheDefaultsAndLeavesOutDamagedEntries) {
    platform::UserDefaults defaults(testsupport::makeTempDir() + u"/prefs.json"_qs);
    WidgetInstanceStore store(defaults);
    const Widgets bundle;
    const auto initial = store.load(bundle);
    // Nothing is stored yet under the key, which yields the four default instances.
    ASSERT_EQ(initial.size(), 4);
    EXPECT_EQ(initial[0].family, WidgetFamily::systemSmall);
    EXPECT_EQ(initial[3].kind, BookQuoteWidget::kindName);
    EXPECT_EQ(initial[3].family, WidgetFamily::systemLarge);

    const QVariantMap good =
        WidgetInstance{u"1"_qs, BookProgressWidget::kindName, WidgetFamily::systemMedium, choosing(u"B-1"_qs)}
            .toVariant();
    QVariantMap badConfiguration = good;
    badConfiguration[u"id"_qs] = u"2"_qs;
    badConfiguration[u"configuration"_qs] = QVariantMap{{u"book"_qs, 42}};
    QVariantMap wrongSize = good;
    wrongSize[u"id"_qs] = u"3"_qs;
    wrongSize[u"family"_qs] = u"large"_qs;
    QVariantMap noIdentifier = good;
    noIdentifier.remove(u"id"_qs);
    defaults.set(WidgetInstanceStore::instancesKey,
                 QVariantList{good, badConfiguration, wrongSize, noIdentifier, u"text"_qs, good});
    // Of the six entries the first alone survives: the others have a book that is a number, a size
    // refused for this kind, no id, plain text in place of a map, and an id already used.
    const auto loaded = store.load(bundle);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].id, u"1");
    EXPECT_EQ(loaded[0].configuration.book->identifier, u"B-1"_qs);

    defaults.set(WidgetInstanceStore::instancesKey, u"not a list"_qs);
    // A value that is no list counts as nothing stored and gives the defaults again, while an
    // empty list is a valid board. Without that difference, a board whose last tile was removed
    // would fill itself up again at the next start.
    EXPECT_EQ(store.load(bundle).size(), 4);
    defaults.set(WidgetInstanceStore::instancesKey, QVariantList{});
    EXPECT_TRUE(store.load(bundle).isEmpty());
}

// Walks through the real window in one go, each part building on the state the last one left: four
// default tiles, a book chosen for the first, all tiles removed, one added back. Timeline totals
// and indexes depend on that order.
TEST(WidgetBoardWindow, ShowsTheTilesWithMenusThatWork) {
    const TestLibrary library = TestLibrary::open();
    Book dune = makeBook(u"B-DUNE"_qs, u"Dune"_qs);
    dune.authorList = {Author(u"A1"_qs, u"Frank"_qs, u"Herbert"_qs)};
    dune.readStatus = ReadStatus::reading;
    dune.pageCount = 412;
    dune.averageRating = 4.5;
    dune.quoteList = {u"Fear is the mind-killer."_qs};
    library.insert(dune, moment(1));
    library.record(u"B-DUNE"_qs, 120, moment(2));

    auto defaults = std::make_shared<platform::UserDefaults>(testsupport::makeTempDir() + u"/w.json"_qs);
    auto store = std::make_shared<WidgetInstanceStore>(*defaults);
    Widgets bundle;
    auto presenter =
        std::make_shared<WidgetBoardPresenter>(bundle.widgets(), store, WidgetInstanceStore::defaults());
    auto window = std::make_shared<WidgetBoardWindow>(presenter, false);
    window->start();
    window->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return presenter->timelinesShown() >= 4; }));
    ASSERT_EQ(window->tileViews().size(), 4);
    for (WidgetTileView* tile : window->tileViews())
        EXPECT_EQ(QSizeF(tile->size()), WidgetFamilies::pointSize(tile->tile().family));
    EXPECT_TRUE(testsupport::saveScreenshot(window.get(), u"widgets-window"_qs));

    // Every entry of a tile's menu is enabled, but "most recent" while it is what the tile shows.
    std::unique_ptr<QMenu> menu(window->makeTileMenu(window->tileViews().at(0)->tile().instanceId));
    // Gathered in menu order and compared as a whole, so a missing, extra or moved entry fails as
    // well. No book is chosen for this tile yet, which is why the "most recent" entry is disabled
    // and absent here.
    QStringList enabled;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled())
            enabled.append(action->text());
    EXPECT_EQ(enabled, (QStringList{u"Choose Book…"_qs, u"Remove Widget"_qs, u"Add Widget"_qs, u"Quit"_qs}));

    // Choose Book… opens the choices; typing filters them; choosing shows that book.
    const QString first = window->tileViews().at(0)->tile().instanceId;
    presenter->chooseBook(first);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->choiceDialog() != nullptr; }));
    BookChoiceDialog* dialog = window->choiceDialog();
    EXPECT_EQ(dialog->list()->model()->rowCount(), 2); // the most recent book, and Dune
    dialog->searchField()->setText(u"dun"_qs);
    // The filter ignores case, as "dun" finds "Dune", and it hides the row for the most recent
    // book too. Row 0 is therefore Dune from here on.
    ASSERT_EQ(dialog->list()->model()->rowCount(), 1);
    dialog->list()->setCurrentIndex(dialog->list()->model()->index(0, 0));
    EXPECT_TRUE(testsupport::saveScreenshot(dialog, u"widgets-choose-book"_qs));
    dialog->chooseSelected();
    // Four timelines from the start and one for the tile whose book changed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return presenter->timelinesShown() >= 5; }));
    EXPECT_EQ(store->load(bundle).at(0).configuration.book->identifier, u"B-DUNE"_qs);

    // Removing every tile leaves a hint; the board's own menu adds one back.
    for (const WidgetInstance& instance : presenter->instances())
        presenter->removeWidget(instance.id);
    EXPECT_TRUE(window->tileViews().isEmpty());
    EXPECT_TRUE(testsupport::saveScreenshot(window.get(), u"widgets-window-empty"_qs));
    std::unique_ptr<QMenu> boardMenu(window->makeBoardMenu());
    QMenu* add = boardMenu->actions().at(0)->menu();
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->actions().size(), 4);
    // The last of the four entries adds a widget in the large size, which the check on the family
    // below relies on.
    add->actions().at(3)->trigger();
    ASSERT_EQ(window->tileViews().size(), 1);
    EXPECT_EQ(window->tileViews().at(0)->tile().family, WidgetFamily::systemLarge);
}

TEST(WidgetBoard, ALibraryThatCannotBeOpenedShowsThePlaceholdersAndNoBookChoices) {
    const QString folder = persistencetest::useFreshGroupContainer();
    ASSERT_TRUE(QDir().mkpath(folder));
    const persistencetest::BadStoreFile& bad = persistencetest::badStoreFiles().front();
    bad.make(folder);
    const QString store = folder + u"/library.sqlite"_qs;
    // Taken before any widget exists, so that the comparison at the end covers all that the board
    // does with the file, the attempt to choose a book included.
    const QByteArray before = persistencetest::fileDigest(store);

    expectNothingReadFromTheLibrary(u"p"_qs);
    EXPECT_EQ(persistencetest::fileDigest(store), before);
}

// The widgets of a program that found the library busy (another program kept writing while a library an
// older build made had to be brought up to date) show their placeholders and no book choices, and do not
// open the library themselves: it stays as it was, though the writer has finished by now.
TEST(WidgetBoard, WidgetsOfAProgramThatFoundTheLibraryBusyDoNotOpenIt) {
    const QString folder = persistencetest::useFreshGroupContainer();
    persistencetest::makeUnmarkedStore(folder);
    const QString store = folder + u"/library.sqlite"_qs;
    expectNothingReadFromTheLibrary(u"q"_qs, platform::Error(DataPersistorServiceError::storeBusy,
                                                             platform::SqliteConnection::busyMessage()));
    // The version would have risen from 0 had the widgets opened the store and brought it up to
    // date. The error handed to the bundle is thus enough to keep them from the file.
    EXPECT_EQ(storeVersion(store), 0);
}

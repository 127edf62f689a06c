/*
 * Drives the search presenters the way a screen would and checks what reaches a fake view, a fake
 * coordinator, a stub server and a book store. The list tests build a SearchScreen, set the
 * server's answer for the volumes route, call the presenter, then wait for the view. Answers and
 * saves arrive after the call that asked for them, so a positive check waits for a visible result,
 * and a check that nothing happened drains the main queue first. The form and language tests need
 * no server: a local delegate records what the presenter hands over.
 */
#include "SearchFixture.h"
#include "app/search/AdvancedSearchPresenter.h"
#include "app/search/SearchableBookListPresenter.h"
#include "app/search/SelectLanguagePresenter.h"
#include "app/shell/HeldWriteLock.h"
#include "app/shell/flow/PendingBookWrites.h"
#include "kit/remote/QueryEncoding.h"
#include "platform/store/SqliteConnection.h"

#include <QUrlQuery>
#include <future>
#include <gtest/gtest.h>

using namespace searchtest;
using namespace std::chrono_literals;
using testsupport::StubRequest;
using testsupport::StubResponse;

namespace {

constexpr const char* volumesPath = "/books/v1/volumes";

// One search screen with its own library, so request counts, feedback events and view records
// start from zero in each test that makes one. The presenter is declared last and is therefore
// released first, before the library whose catalogue and book store it was given.
struct SearchScreen {
    Library library;
    std::shared_ptr<FakeSearching> coordinator = std::make_shared<FakeSearching>();
    std::shared_ptr<FakeBookListView> view = std::make_shared<FakeBookListView>();
    std::shared_ptr<HapticFeedbackService> feedback = std::make_shared<HapticFeedbackService>(true);
    std::shared_ptr<SearchableBookListPresenter> presenter;

    // Without a name the screen opens empty; with one, the presenter searches for it once the view
    // appears. Attaching happens here, so the view has already recorded one reload and its buttons
    // when a test gets the screen.
    explicit SearchScreen(std::optional<QString> name = std::nullopt) {
        presenter = std::make_shared<SearchableBookListPresenter>(
            std::move(name), library.catalogue, library.books, feedback, coordinator,
            platform::NotificationCenter::defaultCenter());
        presenter->attach(view);
    }
    // Compares the whole list, in order, until it matches or the wait runs out. The queue is
    // drained afterwards so that work posted along with the reload has run before the caller
    // checks anything else; the result tells of the moment before that drain.
    bool waitForTitles(const QStringList& titles) {
        const bool reached = testsupport::waitUntil([&] { return view->shownTitles() == titles; });
        testsupport::drainMainQueue();
        return reached;
    }
    // The count is the total since the screen was made, not the number of new events, and more
    // events than asked for also satisfy it.
    bool waitForFeedback(int count) {
        return testsupport::waitUntil([&] { return feedback->events().size() >= count; });
    }
};

// Answers every search with the volumes, and ISBN searches with nothing.
StubResponse answerTextOnly(const StubRequest& request, const QByteArray& body) {
    // The colon may arrive percent-encoded or as it is, so both spellings mark an ISBN search. An
    // answer with no items is what makes the presenter go on to its second, free-text search.
    if (request.query.contains("isbn%3A") || request.query.contains("isbn:"))
        return StubResponse::json(R"({"kind":"books#volumes","totalItems":0})");
    return StubResponse::json(body);
}

} // namespace

TEST(SearchableBookListPresenter, AttachingShowsTheEmptySearchScreen) {
    SearchScreen screen;
    EXPECT_TRUE(screen.view->placeholder.has_value());
    EXPECT_TRUE(screen.view->placeholderMessage.has_value());
    EXPECT_EQ(screen.view->buttons, (QStringList{u"+dismiss"_qs, u"+advanced"_qs}));
    // Attaching reloads exactly once even though there are no books, which puts the view into its
    // empty state without a search.
    ASSERT_EQ(screen.view->reloads.size(), 1u);
    EXPECT_TRUE(screen.view->shown().isEmpty());
    EXPECT_EQ(screen.presenter->keyActions(), std::vector<KeyAction>{KeyAction::dismiss});
}

// The text is thirteen digits that form an ISBN. The first request is isbn:9780306406157; it is
// answered with zero items, so the same digits go out again in quotation marks, and that answer
// fills the list.
TEST(SearchableBookListPresenter, IsbnSearchFallsBackToTheSameTextAsFreeText) {
    SearchScreen screen;
    const QByteArray body = volumes({{u"g1"_qs, u"Sea Glass"_qs, u"9780306406157"_qs}});
    screen.library.server.route(volumesPath,
                                [body](const StubRequest& request) { return answerTextOnly(request, body); });
    screen.presenter->searchButtonDidTap(u"9780306406157"_qs);
    ASSERT_TRUE(screen.waitForTitles({u"Sea Glass"_qs}));
    // Both the order and the number matter here: the ISBN query first, the quoted text second, and
    // nothing after it.
    EXPECT_EQ(screen.library.queries(), (QStringList{u"isbn:9780306406157"_qs, u"\"9780306406157\""_qs}));
    // An ISBN the catalogue knows is not searched again as text.
    screen.library.server.clearRequests();
    // From here the route answers the ISBN query with the book as well, so a fallback request
    // would show up as a second entry in the queries.
    screen.library.server.route(volumesPath, StubResponse::json(body));
    screen.presenter->searchButtonDidTap(u"9780306406157"_qs);
    // The titles cannot be waited for, because the list already shows Sea Glass from the first
    // search and the wait could end at once. The hidden count runs on from that first search, so
    // reaching three shows that this search has ended too.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.view->loadingHidden >= 3; }));
    testsupport::drainMainQueue();
    EXPECT_EQ(screen.library.queries(), QStringList{u"isbn:9780306406157"_qs});
}

// Holds the store's write lock from outside so that a delete has to wait and then fail. The view
// must be told that saving began and ended, and the user must get one error, although the delete
// is asked for twice.
TEST(SearchableBookListPresenter, ADeleteThatWaitsCoversTheResultsAndIsToldOnce) {
    // The store gives up on another program's write sooner than the program does, for a quick run.
    struct ShortWait {
        // The timeout is a static setting, so it outlasts this test unless it is put back. Being
        // declared before the screen, this object shortens the wait before the library is built
        // and restores it after the library is gone, also when an ASSERT leaves the test early.
        ShortWait() { platform::SqliteConnection::setBusyTimeout(2000); }
        ~ShortWait() { platform::SqliteConnection::setBusyTimeout(20000); }
    } shortWait;
    SearchScreen screen;
    screen.library.store({makeBook(u"9780000000001"_qs, u"Sea Glass"_qs)});
    screen.library.server.route(volumesPath, StubResponse::json(volumes({
                                                 {u"g1"_qs, u"Sea Glass"_qs, u"9780000000001"_qs},
                                             })));
    screen.presenter->searchButtonDidTap(u"sea"_qs);
    ASSERT_TRUE(screen.waitForTitles({u"Sea Glass"_qs}));
    const Book result = screen.view->shown().first();
    // The server's volume carries the ISBN of the stored book, so the result is shown as that
    // book, in the library. Without this match there would be nothing to delete.
    ASSERT_EQ(result.state, BookState::library);
    // Remembers how many events there were before the delete, so that the check below counts just
    // those that the delete causes.
    const auto events = screen.feedback->events().size();

    testsupport::HeldWriteLock other;
    // Nothing below proves anything unless the lock is really held, so failing to take it ends the
    // test.
    ASSERT_TRUE(other.take());
    screen.presenter->remove(result);
    // Checked without any wait: the view has to be told to stop taking gestures before remove()
    // returns, not when the store answers.
    EXPECT_EQ(screen.view->savings, std::vector<bool>{true}) << "the results took gestures while it waited";
    screen.presenter->remove(result); // a second delete of the same book is refused
    // The second entry comes when the store has given up after its two seconds. The lock stays
    // held until then, so the delete cannot succeed late and hide the error.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.view->savings.size() == 2; }));
    testsupport::drainMainQueue();
    // Had the second delete been accepted, it would have added its own true and false here. The
    // list holds one pair, so the refused call did not touch the view.
    EXPECT_EQ(screen.view->savings, (std::vector<bool>{true, false}));
    ASSERT_EQ(screen.feedback->events().size(), events + 1) << "told other than once";
    EXPECT_EQ(screen.feedback->events().last().kind, FeedbackEvent::Kind::error);
    other.release();
    // The failed delete has left the book in the store; the lock is released before this is read.
    EXPECT_TRUE(screen.library.stored(u"9780000000001"_qs).has_value());
}

// Each case gives the text typed into the bar and the exact queries expected at the catalogue. An
// empty list of queries means that the search must not start at all.
TEST(SearchableBookListPresenter, SearchButtonTexts) {
    // This must stay longer than QueryEncoding::maximumQueryLength. With a limit of 3000 or more
    // the text would go out whole, and the case would no longer show any capping.
    const QString longText(3000, QLatin1Char('a'));
    struct Case {
        const char* name;
        QString text;
        QStringList queries; // what reaches the catalogue
    };
    // The quotation marks are added after the cut, so a capped query is two characters longer than
    // the limit. The title holds & and #, which have a meaning of their own in a URL and would cut
    // the query short if they were not encoded.
    const std::vector<Case> cases{
        {"empty bar: no request", u""_qs, {}},
        {"spaces are sent as they are", u"   "_qs, {u"\"   \""_qs}},
        {"a title", u"Sea & Glass #2"_qs, {u"\"Sea & Glass #2\""_qs}},
        {"a pasted text is capped",
         longText,
         {u"\""_qs + longText.left(QueryEncoding::maximumQueryLength) + u"\""_qs}},
    };
    for (const Case& test : cases) {
        // A new screen for each case keeps the queries and the request count of one case out of
        // the next.
        SearchScreen screen;
        screen.library.server.route(volumesPath,
                                    StubResponse::json(volumes({{u"g1"_qs, u"Found"_qs, u""_qs}})));
        screen.presenter->searchButtonDidTap(test.text);
        if (test.queries.isEmpty()) {
            // There is no result to wait for when nothing is sent, so the queue is drained to let
            // any posted work run before the counts are read.
            testsupport::drainMainQueue();
            EXPECT_EQ(screen.library.server.requestCount(), 0) << test.name;
            EXPECT_TRUE(screen.view->shown().isEmpty()) << test.name;
            EXPECT_EQ(screen.view->loadingShown, 0) << test.name;
            continue;
        }
        EXPECT_TRUE(screen.waitForTitles({u"Found"_qs})) << test.name;
        EXPECT_EQ(screen.library.queries(), test.queries) << test.name;
    }
}

// Starts a search that takes half a second and at once another that is answered without delay. The
// older answer comes in last and must be thrown away rather than replace the newer list.
TEST(SearchableBookListPresenter, AnAnswerOvertakenByANewSearchIsDropped) {
    SearchScreen screen;
    screen.library.server.route(volumesPath, [](const StubRequest& request) {
        if (request.query.contains("slow")) {
            StubResponse response = StubResponse::json(volumes({{u"s"_qs, u"Slow answer"_qs, u""_qs}}));
            response.delay = 500ms;
            return response;
        }
        return StubResponse::json(volumes({{u"f"_qs, u"Fast answer"_qs, u""_qs}}));
    });
    screen.presenter->searchButtonDidTap(u"slow"_qs);
    screen.presenter->searchButtonDidTap(u"fast"_qs);
    ASSERT_TRUE(screen.waitForTitles({u"Fast answer"_qs}));
    // Makes sure that the slow request did reach the server. If it had not, its answer could not
    // arrive late and the check below would pass for the wrong reason.
    ASSERT_TRUE(screen.library.server.waitForRequests(2));
    // Once the slow answer has come and been handled, it must not have replaced the newer one.
    const auto answered = [&] {
        return testsupport::waitUntil([&] { return screen.library.catalogue->runningRequestCount() == 0; }) &&
               testsupport::settle();
    };
    ASSERT_TRUE(answered());
    EXPECT_EQ(screen.view->shownTitles(), QStringList{u"Fast answer"_qs});

    // A cancelled search drops its answer too.
    screen.presenter->searchButtonDidTap(u"slow"_qs);
    screen.presenter->cancelSearch();
    // Requests are counted over the whole test: two from above and this one make three. Cancelling
    // does not hold the request back; what it drops is the answer, and the earlier results are
    // gone from the list as well.
    ASSERT_TRUE(screen.library.server.waitForRequests(3));
    ASSERT_TRUE(answered());
    EXPECT_TRUE(screen.view->shown().isEmpty());
}

TEST(SearchableBookListPresenter, InitialTextIsSearchedAtTheFirstAppearance) {
    {
        SearchScreen screen(u"Moor"_qs);
        screen.library.server.route(volumesPath,
                                    StubResponse::json(volumes({{u"g"_qs, u"Moor House"_qs, u""_qs}})));
        // The constructor has already attached the view without searching, which is why the route
        // can still be set up after it. The search starts here.
        screen.presenter->viewDidAppear();
        EXPECT_EQ(screen.view->searchText, u"Moor"_qs);
        // With a text already in the bar the focus stays away from it, as the user is there to
        // look at results.
        EXPECT_EQ(screen.view->focusCalls, 0);
        ASSERT_TRUE(screen.waitForTitles({u"Moor House"_qs}));
    }
    {
        SearchScreen screen;
        screen.presenter->viewDidAppear();
        EXPECT_EQ(screen.view->focusCalls, 1);
        screen.presenter->viewDidAppear();
        // Still one after the second appearance: the bar takes the focus the first time, so coming
        // back to the screen does not bring it up again.
        EXPECT_EQ(screen.view->focusCalls, 1);
        EXPECT_EQ(screen.library.server.requestCount(), 0);
    }
}

TEST(SearchableBookListPresenter, AdvancedSearchSendsTitleAuthorAndLanguage) {
    SearchScreen screen;
    screen.library.server.route(volumesPath,
                                StubResponse::json(volumes({{u"g"_qs, u"Sea Glass"_qs, u""_qs}})));
    const AdvancedSearch query{u"Sea"_qs, u"Vell"_qs, Language(u"en"_qs)};
    screen.presenter->search(query);
    // The bar shows the parts of the query joined by " - ", with the language under its localized
    // name. The expected text asks Language for that name, so the test holds in any system
    // language.
    EXPECT_EQ(screen.view->searchText, u"Sea - Vell - "_qs + Language(u"en"_qs).localizedString());
    ASSERT_TRUE(screen.waitForTitles({u"Sea Glass"_qs}));
    const auto requests = screen.library.server.requests();
    ASSERT_EQ(requests.size(), 1);
    // A query string on the wire is plain ASCII with percent escapes, so Latin-1 loses nothing.
    // The q value is decoded in full below because the colon after intitle and inauthor may be
    // escaped.
    const QUrlQuery sent(QString::fromLatin1(requests.first().query));
    EXPECT_TRUE(sent.queryItemValue(u"q"_qs, QUrl::FullyDecoded).contains(u"intitle:"_qs));
    EXPECT_TRUE(sent.queryItemValue(u"q"_qs, QUrl::FullyDecoded).contains(u"inauthor:Vell"_qs));
    // The language travels in a parameter of its own and not as part of the q text.
    EXPECT_EQ(sent.queryItemValue(u"langRestrict"_qs), u"en"_qs);

    // The advanced button hands the last query back to the form; a text search forgets it.
    screen.presenter->advancedSearchDidTap();
    ASSERT_TRUE(screen.coordinator->advancedGiven.has_value());
    EXPECT_EQ(screen.coordinator->advancedGiven->title, u"Sea"_qs);
    screen.presenter->searchButtonDidTap(u"Other"_qs);
    EXPECT_FALSE(screen.presenter->advancedSearch().has_value());
    screen.presenter->advancedSearchDidTap();
    // The coordinator was given a query the first time, so an empty value now shows that the
    // second tap replaced it with nothing.
    EXPECT_FALSE(screen.coordinator->advancedGiven.has_value());
}

// Follows two results through the changes a user can make. One matches a stored book and one does
// not; after each change the list has to show what the store holds, with both rows keeping their
// places.
TEST(SearchableBookListPresenter, ResultsFollowTheStore) {
    SearchScreen screen;
    // A book typed in under its own identifier, with the ISBN the catalogue knows it by.
    Book typed = makeBook(u"7F0C-TYPED"_qs, u"My Sea Glass"_qs, BookState::wishlist);
    // The identifier alone would not match anything the server sends. The shared ISBN links the
    // stored book to volume g1, so the row shows the user's title, My Sea Glass, in place of the
    // catalogue's.
    typed.isbn13 = u"9780000000001"_qs;
    screen.library.store({typed});
    screen.library.server.route(volumesPath, StubResponse::json(volumes({
                                                 {u"g1"_qs, u"Sea Glass"_qs, u"9780000000001"_qs},
                                                 {u"g2"_qs, u"Moor House"_qs, u"9780000000002"_qs},
                                             })));
    screen.presenter->searchButtonDidTap(u"sea"_qs);
    ASSERT_TRUE(screen.waitForTitles({u"My Sea Glass"_qs, u"Moor House"_qs}));
    EXPECT_EQ(screen.view->shown().at(0).state, BookState::wishlist);
    EXPECT_EQ(screen.view->shown().at(1).state, BookState::none);

    // Into the library from the context menu: success feedback, and the result turns into the stored book.
    screen.presenter->moveToLibrary(screen.view->shown().at(1));
    ASSERT_TRUE(screen.waitForFeedback(1));
    // The feedback and the reload are separate, so having the first does not mean the row has
    // changed. The size is tested before at(1) is read.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return screen.view->shown().size() == 2 && screen.view->shown().at(1).state == BookState::library;
    }));
    EXPECT_EQ(screen.feedback->events().last().kind, FeedbackEvent::Kind::success);
    // The new book is kept under its ISBN as identifier, not under the volume's g2.
    EXPECT_TRUE(screen.library.stored(u"9780000000002"_qs).has_value());

    // Into the wishlist; moving it there again writes nothing.
    screen.presenter->moveToWishlist(screen.view->shown().at(1));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return screen.view->shown().at(1).state == BookState::wishlist; }));
    const auto events = screen.feedback->events().size();
    // Passes the row as it is now, already in the wishlist, so the presenter can see that there is
    // nothing to change and gives no feedback.
    screen.presenter->moveToWishlist(screen.view->shown().at(1));
    testsupport::drainMainQueue();
    EXPECT_EQ(screen.feedback->events().size(), events);

    // Tagging twice writes once; a tag renamed since still counts as carried.
    const Tag summer(u"T1"_qs, u"Summer"_qs, 0);
    screen.presenter->add(summer, screen.view->shown().at(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.view->shown().at(1).tagList.size() == 1; }));
    const auto tagged = screen.feedback->events().size();
    // The same identifier T1 with another name and another last value. Tags are compared by
    // identifier, so the book counts as tagged already and no second write follows.
    screen.presenter->add(Tag(u"T1"_qs, u"Summer reads"_qs, 3), screen.view->shown().at(1));
    testsupport::drainMainQueue();
    EXPECT_EQ(screen.feedback->events().size(), tagged);

    // Removed: the result stays, no longer stored.
    screen.presenter->remove(screen.view->shown().at(1));
    // The row goes back to the state it had before it was stored. It stays at index 1 because it
    // is still an answer to the search.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.view->shown().at(1).state == BookState::none; }));
    EXPECT_FALSE(screen.library.stored(u"9780000000002"_qs).has_value());

    // While the screen is not visible, a change waits for the next appearance.
    screen.view->visible = false;
    screen.presenter->moveToLibrary(screen.view->shown().at(0));
    // The store has changed, but a hidden view is not reloaded; the presenter just notes that a
    // reload is due. The row therefore still says wishlist on the next line.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.presenter->toReload(); }));
    EXPECT_EQ(screen.view->shown().at(0).state, BookState::wishlist);
    screen.view->visible = true;
    screen.presenter->viewDidAppear(); // the first appearance focuses the bar
    screen.presenter->viewDidAppear();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return screen.view->shown().at(0).state == BookState::library; }));
}

TEST(SearchableBookListPresenter, SelectionAndDismissGoToTheFlow) {
    SearchScreen screen;
    screen.presenter->didSelect(makeBook(u"B1"_qs, u"One"_qs));
    screen.presenter->dismissDidTap();
    // The fake lists the calls in the order they came, so this also shows that selecting a book
    // does not finish the flow by itself.
    EXPECT_EQ(screen.coordinator->calls, (QStringList{u"detail"_qs, u"finish"_qs}));
    EXPECT_EQ(screen.coordinator->detail->id, u"B1"_qs);
}

TEST(AdvancedSearchPresenter, FormFillsSearchesAndRefusesAnEmptyQuery) {
    auto coordinator = std::make_shared<FakeSearching>();
    auto feedback = std::make_shared<HapticFeedbackService>(true);
    struct Delegate : AdvancedSearchPresenterDelegate {
        std::vector<AdvancedSearch> queries;
        void search(const AdvancedSearch& query) override { queries.push_back(query); }
    };
    auto delegate = std::make_shared<Delegate>();

    // Empty: error feedback only, the form stays.
    auto empty = std::make_shared<AdvancedSearchPresenter>(coordinator, feedback, std::nullopt, delegate);
    // An empty title, no author and no language leave nothing to search for. The delegate is not
    // called and the form is not dismissed, so the user can go on typing.
    empty->search(u""_qs, std::nullopt);
    EXPECT_TRUE(delegate->queries.empty());
    ASSERT_EQ(feedback->events().size(), 1);
    EXPECT_EQ(feedback->events().first().kind, FeedbackEvent::Kind::error);
    EXPECT_TRUE(coordinator->calls.isEmpty());

    // A title with an empty author: the author is an empty text, the form closes.
    empty->search(u"Sea"_qs, u""_qs);
    ASSERT_EQ(delegate->queries.size(), 1u);
    EXPECT_EQ(delegate->queries[0].author, u""_qs);
    // The empty author still takes part in the text: "Sea", the separator and "" give "Sea - "
    // with nothing behind it.
    EXPECT_EQ(delegate->queries[0].searchText(), u"Sea - "_qs);
    EXPECT_EQ(coordinator->calls, QStringList{u"dismissPresented"_qs});

    // A language alone is a query; a pre-filled form keeps its language.
    auto filled = std::make_shared<AdvancedSearchPresenter>(
        coordinator, feedback, AdvancedSearch{u"T"_qs, std::nullopt, Language(u"fr"_qs)}, delegate);
    filled->languageDidTap();
    EXPECT_EQ(coordinator->calls.last(), u"language"_qs);
    filled->didSelectLanguage(Language(u"de"_qs));
    // No title or author is passed, yet the query goes through on its language. It carries de,
    // chosen a moment ago, and not the fr that the form was built with.
    filled->search(std::nullopt, std::nullopt);
    ASSERT_EQ(delegate->queries.size(), 2u);
    EXPECT_EQ(delegate->queries[1].language->code(), u"de"_qs);
}

TEST(SelectLanguagePresenter, ListsSearchesAndHandsTheChoiceBack) {
    auto coordinator = std::make_shared<FakeSearching>();
    const QHash<QString, QString> names{{u"en"_qs, u"English"_qs},  {u"de"_qs, u"German"_qs},
                                        {u"fr"_qs, u"French"_qs},   {u"xx"_qs, QString()},
                                        {u"a1"_qs, u"Lang 10"_qs},  {u"a2"_qs, u"Lang 2"_qs},
                                        {u"eo"_qs, u"esperanto"_qs}};
    // Eight codes: seven of two letters, one of which (xx) has no name, and deu, which has three
    // letters and no entry in the names.
    const QStringList codes{u"de"_qs, u"en"_qs, u"fr"_qs, u"xx"_qs, u"a1"_qs, u"a2"_qs, u"eo"_qs, u"deu"_qs};
    auto presenter = std::make_shared<SelectLanguagePresenter>(
        coordinator, LanguageList(codes, names, std::optional<QString>(u"fr"_qs)));
    struct Delegate : SelectLanguagePresenterDelegate {
        QStringList chosen;
        void didSelectLanguage(const Language& language) override { chosen << language.code(); }
    };
    auto delegate = std::make_shared<Delegate>();
    presenter->delegate = delegate;
    auto view = std::make_shared<FakeSelectableListView>();
    presenter->attach(view);
    // The current language first, then by name (digit runs by value, case taking part); nameless and
    // three-letter codes are not shown.
    EXPECT_EQ(view->titles(), (QStringList{u"French"_qs, u"English"_qs, u"German"_qs, u"Lang 2"_qs,
                                           u"Lang 10"_qs, u"esperanto"_qs}));
    // Dropping deu leaves seven of the eight codes. The view shows six, since xx is still held
    // here and is left out for want of a name.
    EXPECT_EQ(presenter->allLanguageCode().size(), 7);
    EXPECT_EQ(view->searchable, true);
    EXPECT_EQ(view->multiple, false);
    EXPECT_EQ(view->leadingButton, u"close"_qs);

    presenter->search(u"EN"_qs);
    // The search ignores case and looks inside the name: EN is found in French as well as in
    // English. French keeps its place at the top.
    EXPECT_EQ(view->titles(), (QStringList{u"French"_qs, u"English"_qs}));
    presenter->search(u"zz"_qs);
    EXPECT_TRUE(view->titles().isEmpty());
    presenter->cancelSearch();
    EXPECT_EQ(view->titles().size(), 6);
    EXPECT_EQ(presenter->currentSearch(), QString());

    EXPECT_FALSE(presenter->isSelected(view->row(u"German"_qs)));
    presenter->didSelect(view->row(u"German"_qs));
    // One tap both hands the code to the delegate and closes the list.
    EXPECT_EQ(delegate->chosen, QStringList{u"de"_qs});
    EXPECT_EQ(coordinator->calls, QStringList{u"dismissPresented"_qs});
    // Close reports nothing.
    presenter->dismiss();
    EXPECT_EQ(delegate->chosen.size(), 1);
}

TEST(LanguageList, OffersTwoLetterLanguagesWithTheCurrentOneFirst) {
    const LanguageList list(std::optional<QString>(u"de"_qs));
    // No codes are passed in this time, so the list supplies its own. The lower limit is loose
    // because the exact number is not what is tested.
    ASSERT_GT(list.all().size(), 100);
    EXPECT_EQ(list.all().first().code(), u"de"_qs);
    for (const Language& language : list.all())
        EXPECT_EQ(language.code().size(), 2) << language.code().toStdString();
    const LanguageList noCurrent(std::nullopt);
    // Without a current language de is not at the top, so its first place above came from being
    // the current one and not from the sorting.
    EXPECT_NE(noCurrent.all().first().code(), u"de"_qs);
}

// The list's copy of a book can be older than the stored one. Two changes are made from that old
// copy, and each may touch its own field only; writing the whole copy back would wipe out what was
// saved in between.
TEST(SearchPresenter, ChangesFromTheListKeepWhatWasSavedSinceItWasRead) {
    SearchScreen screen;
    Book typed = makeBook(u"7F0C-TYPED"_qs, u"My Sea Glass"_qs);
    typed.isbn13 = u"9780000000001"_qs;
    screen.library.store({typed});
    screen.library.server.route(
        volumesPath, StubResponse::json(volumes({{u"g1"_qs, u"Sea Glass"_qs, u"9780000000001"_qs}})));
    screen.presenter->searchButtonDidTap(u"sea"_qs);
    ASSERT_TRUE(screen.waitForTitles({u"My Sea Glass"_qs}));
    const Book listed = screen.view->shown().at(0);

    // Saved after the list was read (by another program, say): the list's copy does not have it.
    Book elsewhere = *screen.library.stored(typed.id);
    elsewhere.personalComment = u"Lent once"_qs;
    elsewhere.pageCount = 320;
    std::promise<bool> saved;
    screen.library.books->update(elsewhere,
                                 [&saved](platform::Result<bool> result) { saved.set_value(bool(result)); });
    // Blocks this thread without draining the main queue, so the store's answer must come without
    // it. Waiting here also keeps the promise alive until the callback, which holds it by
    // reference, has run.
    ASSERT_TRUE(saved.get_future().get());

    screen.presenter->add(Tag(u"T1"_qs, u"Summer"_qs, 0), listed);
    // Stored, and answered: until its answer is in, the list takes no second action on the book.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The tag can be read from the store a little before the presenter has its answer. Acting
        // in that gap would have the next change refused, so both conditions are needed.
        return screen.library.stored(typed.id)->tagList.size() == 1 &&
               !PendingBookWrites::shared().contains(typed.id);
    }));
    // The same old copy again: it knows neither the comment, the page count nor the tag just
    // added.
    screen.presenter->set(listed, ReadStatus::read);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen.library.stored(typed.id)->readStatus == ReadStatus::read; }));
    const Book after = *screen.library.stored(typed.id);
    EXPECT_EQ(after.personalComment, u"Lent once"_qs);
    EXPECT_EQ(after.pageCount, 320);
    EXPECT_EQ(after.tagList.size(), 1);
    // Setting the status to read also fills in the date on which reading ended.
    EXPECT_TRUE(after.endReadingDate.has_value());
}

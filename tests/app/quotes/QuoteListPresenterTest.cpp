// The Quotes tab's presenter on a real library: its sections and their order, the search on quote texts,
// every write with what reaches the store (deleting, saving from the editor, moving, dropped texts), and the
// reloads after changes made elsewhere.

#include "QuotesFixture.h"
#include "app/quotes/QuoteListPresenter.h"
#include "kit/persistence/NotificationCenterName.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "kit/services/BookService.h"
#include "platform/core/Localized.h"
#include "platform/core/Uuid.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace quotestest;
using Kind = FeedbackEvent::Kind;

namespace {

// A library with the presenter of the Quotes tab over it, its screen and its flow.
class Tab {
public:
    // Declared first and so destroyed last: the presenter works with the services of this
    // library's factory.
    QuoteLibrary library;
    std::shared_ptr<FakeQuoteListView> view = std::make_shared<FakeQuoteListView>();
    // Stands where the tab's coordinator would be and records the quote it was asked to open, the
    // delegate it was given and the number of calls.
    std::shared_ptr<FakeQuoteListing> flow = std::make_shared<FakeQuoteListing>();
    // Null until open() has run. A write test also resets it in the middle of a move.
    std::shared_ptr<QuoteListPresenter> presenter;

    // Adds the books before the presenter exists, so that its first load already finds them. A
    // failed assertion returns from this function only, not from the test that called it.
    void open(const std::vector<StoredBook>& books) {
        library.addBooks(books);
        presenter = std::make_shared<QuoteListPresenter>(library.factory->bookService(),
                                                         library.factory->feedbackService(), flow,
                                                         platform::NotificationCenter::defaultCenter());
        presenter->attach(view);
        // Even a library without quotes gives a first reload, with no sections, so this wait ends
        // for every set of books.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view->reloads.empty(); }));
        // Lets everything else finish, so that reloads counted later come from the test's own
        // steps.
        library.settle();
    }
    // A missing text is recorded as a failure and answered with an empty quote, so the caller goes
    // on without reading an empty optional.
    Quote shownQuote(const QString& text) const {
        const std::optional<Quote> quote = view->quote(text);
        EXPECT_TRUE(quote) << text.toStdString();
        return quote.value_or(Quote(QString(), QString()));
    }
    // The quote shown with the text among the quotes of the book.
    Quote shownQuote(const QString& bookId, const QString& text) const {
        // Only the latest reload counts, and open() must have run so that there is one. The book's
        // identifier is needed where two books hold the same text, as in the move that leaves one
        // copy.
        for (const QuoteSectionViewModel& section : view->reloads.back())
            for (const Quote& quote : section.items)
                if (section.section.id == bookId && quote.text() == text)
                    return quote;
        ADD_FAILURE() << text.toStdString();
        return Quote(QString(), QString());
    }
    // Read from the store on each call, so it carries the quotes added so far. An unknown
    // identifier gives a book with that identifier and no title instead of a failure.
    Book book(const QString& id) const { return library.stored(id).value_or(makeBook({id, {}, {}})); }
    // A change another screen makes: the quote added to the book through the book service.
    void addElsewhere(const QString& bookId, const QString& text) {
        // Goes round the presenter on purpose: the presenter has to learn of the change from a
        // notification. The await turns the service's callback into a result, so the quote is
        // stored when this returns.
        auto service = library.factory->bookService();
        const Book target = book(bookId);
        auto result = persistencetest::await<bool>(
            [&](auto done) { service->add(Quote(platform::makeUuidString(), text, target), target, done); });
        ASSERT_TRUE(result.has_value());
    }
};

// Inherits the members of Tab, so the tests use library, view and presenter as their own. The
// table of writes creates plain Tab objects instead, one for each case.
class QuoteListPresenterTest : public ::testing::Test, public Tab {};

} // namespace

TEST_F(QuoteListPresenterTest, OneSectionPerBookTitledByTitleAndAuthorsInNaturalOrder) {
    // Numbers sort by value and case is ignored, so "Book 2", "book 3" and "Book 10" come in that
    // order. The untitled book comes first, with only its authors after the dash. The book without
    // quotes has no section, while the wishlist book has one.
    open({{"b10", QStringLiteral("Book 10"), {"ten"}, {"Ann Lee"}},
          {"b2", QStringLiteral("Book 2"), {"two a", "two b"}},
          {"b3", QStringLiteral("book 3"), {"three"}},
          {"anon", std::nullopt, {"nameless"}, {"Amy Bo", "Zed Young"}},
          {"none", QStringLiteral("No quotes"), {}},
          {"wish", QStringLiteral("Wanted"), {"wished"}, {}, BookState::wishlist}});
    EXPECT_EQ(view->shown(), (QStringList{" - Amy Bo, Zed Young: nameless", "Book 2: two a | two b",
                                          "book 3: three", "Book 10 - Ann Lee: ten", "Wanted: wished"}));
    EXPECT_EQ(view->reloads.back().front().section.id, QStringLiteral("anon"));
    // Without a search, the filtered quotes are all the quotes.
    EXPECT_EQ(presenter->allQuotes(), presenter->filteredQuotes());
}

TEST_F(QuoteListPresenterTest, TitlesThatDifferOnlyInCaseKeepTheirOrder) {
    const Book upper = makeBook({"u", QStringLiteral("Dune"), {}});
    const Book lower = makeBook({"l", QStringLiteral("dune"), {}});
    // The quotes of the two books are mixed, so grouping has to go by the book and not by
    // neighbours: quotes 1 and 3 share a section. The titles are equal but for case, so the book
    // met first, "dune", stays first. Quote 4 has no book and appears in no section.
    const QList<Quote> quotes{Quote("1", "a", lower), Quote("2", "b", upper), Quote("3", "c", lower),
                              Quote("4", "no book")};
    const auto sections = QuoteListPresenter::sections(quotes);
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].section, (QuoteSection{"l", "dune"}));
    EXPECT_EQ(sections[0].items.size(), 2);
    EXPECT_EQ(sections[1].section, (QuoteSection{"u", "Dune"}));
}

TEST_F(QuoteListPresenterTest, AnEmptyLibraryShowsThePlaceholder) {
    open({{"b", QStringLiteral("Quiet"), {}}});
    // The view was told to reload with an empty list, which differs from not being told at all, as
    // after a failed load.
    EXPECT_TRUE(view->reloads.back().isEmpty());
    EXPECT_EQ(view->placeholderMessage, platform::Localized::string(QStringLiteral("AddQuotesPlaceholder")));
    EXPECT_TRUE(view->placeholderImage && !view->placeholderImage->isNull());
}

TEST_F(QuoteListPresenterTest, TheSearchLooksAtQuoteTextsOnly) {
    open({{"sea", QStringLiteral("Seafarers"), {"The Sea is wide", "Mountains"}},
          {"shell", QStringLiteral("Shells"), {"a seashell", "Pebbles"}}});
    struct Case {
        QString search;
        QStringList shown;
    };
    // The rows run one after another on the same presenter, so each search must replace the one
    // before. "SEA" matches inside "seashell" too, and the empty search brings every quote back.
    for (const Case& test : std::vector<Case>{
             {"SEA", {"Seafarers: The Sea is wide", "Shells: a seashell"}},
             {"pebble", {"Shells: Pebbles"}},
             {"farers", {}}, // only a title holds it
             {"", {"Seafarers: The Sea is wide | Mountains", "Shells: a seashell | Pebbles"}}}) {
        SCOPED_TRACE(test.search.toStdString());
        presenter->search(test.search);
        EXPECT_EQ(view->shown(), test.shown);
    }
    presenter->search(QStringLiteral("Sea"));
    // Only the count is kept, because "Sea" and "sEA" both become "sea" and the second search must
    // not cause a reload.
    const auto reloads = view->reloads.size();
    presenter->search(QStringLiteral("sEA"));
    EXPECT_EQ(view->reloads.size(), reloads) << "the same search again changes nothing";
    EXPECT_EQ(presenter->currentSearch(), QStringLiteral("sea"));
    presenter->cancelSearch();
    // A cancelled search is absent rather than empty, and both sections get both their quotes
    // back.
    EXPECT_FALSE(presenter->currentSearch());
    EXPECT_EQ(view->shown().size(), 2);
    EXPECT_EQ(view->reloads.back().front().items.size(), 2);
}

TEST_F(QuoteListPresenterTest, TheEditorOpensForAQuoteOrANewOne) {
    open({{"a", QStringLiteral("A"), {"one"}}});
    const Quote one = shownQuote("one");
    presenter->didSelect(one);
    ASSERT_TRUE(flow->quote);
    EXPECT_EQ(*flow->quote, one);
    // The flow holds its delegate weakly, so it is locked for the comparison. The cast gives the
    // presenter's address as a QuoteCoordinatorDelegate, which is the type of pointer the flow
    // holds.
    EXPECT_EQ(flow->delegate.lock().get(), static_cast<QuoteCoordinatorDelegate*>(presenter.get()));
    presenter->addQuote();
    EXPECT_EQ(flow->calls, 2);
    // The flow gets no quote when a new one is to be written, so the quote from the first call
    // must not linger.
    EXPECT_FALSE(flow->quote);
}

// Each case starts from its own library; the action runs on the shown list, and the stored quotes of every
// book and the feedback given are checked once the store is quiet.
TEST(QuoteListPresenterWrites, ReachTheStore) {
    struct Case {
        const char* name;
        std::vector<StoredBook> books;
        std::function<void(Tab&)> action;
        // Lists the books to check with their exact quotes in order; a book left out is not looked
        // at.
        std::map<QString, QStringList> stored;
        // The exact kinds expected, in order. An empty list means that no feedback may be given at
        // all.
        QList<Kind> feedback;
    };
    const auto quoteOf = [](Tab& test, const char* text) {
        return test.shownQuote(QString::fromUtf8(text));
    };
    // Follows the editor's steps: the quote is opened through the presenter first, so that it
    // knows which one is being edited, and what comes back has the same identifier with a new text
    // and perhaps another book.
    const auto edited = [&](Tab& test, const char* opened, const char* text,
                            const char* bookId) {
        const Quote quote = quoteOf(test, opened);
        test.presenter->didSelect(quote);
        return Quote(quote.id(), QString::fromUtf8(text), test.book(QString::fromUtf8(bookId)));
    };
    // Calls addQuote() first, so the presenter knows that no stored quote was opened. The new
    // identifier matches nothing in the store.
    const auto newQuote = [](Tab& test, const char* text, const char* bookId) {
        test.presenter->addQuote();
        return Quote(platform::makeUuidString(), QString::fromUtf8(text), test.book(QString::fromUtf8(bookId)));
    };
    // An edit saved with the same book keeps its place ("one, second, three"), while a new,
    // dropped or moved quote goes to the end of its book ("b, one"). Work that never starts, such
    // as saving a new blank quote, gives no feedback, while a move that cannot be done gives an
    // error and leaves the quote in its book.
    const std::vector<Case> cases = {
        {"a deleted quote leaves its book",
         {{"a", "A", {"one", "two"}}},
         [&](auto& t) { t.presenter->deleteQuote(quoteOf(t, "one")); },
         {{"a", {"two"}}},
         {Kind::success}},
        {"the editor deletes the quote it opened, not another one equal to the edited text",
         {{"a", "A", {"one", "two"}}},
         [&](auto& t) { t.presenter->didDeleteQuote(edited(t, "one", "two", "a")); },
         {{"a", {"two"}}},
         {Kind::success}},
        {"a quote that was never saved deletes nothing",
         {{"a", "A", {"one"}}},
         [&](auto& t) { t.presenter->didDeleteQuote(newQuote(t, "one", "a")); },
         {{"a", {"one"}}},
         {}},
        {"a saved quote replaces the one opened, in place and trimmed",
         {{"a", "A", {"one", "two", "three"}}},
         [&](auto& t) { t.presenter->didSaveQuote(edited(t, "two", "  second\n", "a")); },
         {{"a", {"one", "second", "three"}}},
         {Kind::success}},
        {"a new quote is added to its book",
         {{"a", "A", {"one"}}},
         [&](auto& t) { t.presenter->didSaveQuote(newQuote(t, "new", "a")); },
         {{"a", {"one", "new"}}},
         {Kind::success}},
        {"a quote saved blank is deleted",
         {{"a", "A", {"one", "two"}}},
         [&](auto& t) { t.presenter->didSaveQuote(edited(t, "one", " \n\t ", "a")); },
         {{"a", {"two"}}},
         {Kind::success}},
        {"a new quote saved blank stores nothing",
         {{"a", "A", {"one"}}},
         [&](auto& t) { t.presenter->didSaveQuote(newQuote(t, "   ", "a")); },
         {{"a", {"one"}}},
         {}},
        {"a quote saved with another book moves there",
         {{"a", "A", {"one"}}, {"b", "B", {"b"}}},
         [&](auto& t) { t.presenter->didSaveQuote(edited(t, "one", "one, changed", "b")); },
         {{"a", {}}, {"b", {"b", "one, changed"}}},
         {Kind::success}},
        {"a quote dropped on another book moves there",
         {{"a", "A", {"one", "two"}}, {"b", "B", {"b"}}},
         [&](auto& t) { t.presenter->move(quoteOf(t, "one"), t.book("a"), t.book("b")); },
         {{"a", {"two"}}, {"b", {"b", "one"}}},
         {Kind::success}},
        {"a move finishes when the screen and its presenter went meanwhile",
         {{"a", "A", {"one", "two"}}, {"b", "B", {"b"}}},
         [&](auto& t) {
             t.presenter->move(quoteOf(t, "one"), t.book("a"), t.book("b"));
             // Comes right after the move was asked for, so the write and its feedback have to
             // finish without the presenter being kept by this test.
             t.presenter.reset();
         },
         {{"a", {"two"}}, {"b", {"b", "one"}}},
         {Kind::success}},
        {"a quote dropped on its own book goes to its end",
         {{"a", "A", {"one", "two"}}},
         [&](auto& t) { t.presenter->move(quoteOf(t, "one"), t.book("a"), t.book("a")); },
         {{"a", {"two", "one"}}},
         {Kind::success}},
        {"a quote moved to a book that holds it already leaves one copy",
         {{"a", "A", {"one"}}, {"b", "B", {"one"}}},
         [&](auto& t) { t.presenter->move(t.shownQuote("a", "one"), t.book("a"), t.book("b")); },
         {{"a", {}}, {"b", {"one"}}},
         {Kind::success}},
        {"a move to a book that is gone keeps the quote where it was",
         {{"a", "A", {"one"}}},
         [&](auto& t) { t.presenter->move(quoteOf(t, "one"), t.book("a"), makeBook({"gone", "Gone", {}})); },
         {{"a", {"one"}}},
         {Kind::error}},
        {"a dropped text becomes a quote, trimmed",
         {{"a", "A", {"one"}}},
         [&](auto& t) { t.presenter->addQuote(QStringLiteral("  dropped\n"), t.book("a")); },
         {{"a", {"one", "dropped"}}},
         {Kind::success}},
        {"a blank or overlong dropped text adds nothing",
         {{"a", "A", {"one"}}},
         [&](auto& t) {
             // Both refused texts share one case, because neither may store anything or give
             // feedback.
             t.presenter->addQuote(QStringLiteral(" \n "), t.book("a"));
             // One character more than the limit, the shortest text that is too long.
             t.presenter->addQuote(QString(QuoteListPresenterProtocol::maximumDroppedTextLength + 1, u'x'),
                                   t.book("a"));
         },
         {{"a", {"one"}}},
         {}},
        {"a dropped text the book holds already changes nothing and succeeds",
         {{"a", "A", {"one"}}},
         [&](auto& t) { t.presenter->addQuote(QStringLiteral("one"), t.book("a")); },
         {{"a", {"one"}}},
         {Kind::success}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new library and presenter for each case, so neither quotes nor feedback carry over.
        Tab tab;
        tab.open(test.books);
        test.action(tab);
        for (const auto& [bookId, quotes] : test.stored)
            EXPECT_TRUE(tab.library.waitForQuotes(bookId, quotes))
                << bookId.toStdString() << ": " << tab.library.quotesOf(bookId).join(" | ").toStdString();
        // Feedback can come later than the write. The result of the wait is not used, since the
        // comparison below reports a shortfall; with nothing expected the wait ends at once.
        testsupport::waitUntil(
            [&] { return tab.library.feedback()->events().size() >= test.feedback.size(); });
        // Gives feedback that should not come the time to arrive, so that the comparison of the
        // whole list catches it.
        tab.library.settle();
        EXPECT_EQ(tab.library.feedbackKinds(), test.feedback);
    }
}

TEST_F(QuoteListPresenterTest, ASaveReplacesTheQuoteOpenedEvenAfterTheListReloaded) {
    open({{"a", QStringLiteral("A"), {"one", "two"}}});
    // Copied before the list reloads, as an open editor would hold it.
    const Quote two = shownQuote("two");
    presenter->didSelect(two);
    // While the editor is open, another screen adds a quote to the book; the list reloads.
    const auto reloads = view->reloads.size();
    addElsewhere("a", "three");
    // Without this wait the save could come before the reload, and the test would not cover the
    // case it is about.
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->reloads.size() > reloads; }));
    // Sends the identifier from before the reload with the book as stored now, which already has
    // "three". The edit must land in second place and leave "three" alone.
    presenter->didSaveQuote(Quote(two.id(), QStringLiteral("second"), book("a")));
    EXPECT_TRUE(library.waitForQuotes("a", {"one", "second", "three"})) << library.quotesOf("a").join(" | ").toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return view->shown() == QStringList{"A: one | second | three"}; }));
}

TEST_F(QuoteListPresenterTest, ReloadsAtOnceWhenVisibleAndOnceOnReappearingOtherwise) {
    // The presenter listens to a centre of the test's own, so that it hears exactly the notices posted here.
    library.addBooks({{"a", QStringLiteral("A"), {"one"}}});
    platform::NotificationCenter center;
    // Declared after the centre, so that it goes first.
    auto presenter = std::make_shared<QuoteListPresenter>(library.factory->bookService(),
                                                          library.factory->feedbackService(), flow, center);
    // This is the local presenter on the test's own centre. The fixture's presenter stays null,
    // since open() is not called here.
    presenter->attach(view);
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->shown() == QStringList{"A: one"}; }));
    // addElsewhere alone tells this presenter nothing; the notice posted here does. The settle
    // lets a reload that it causes finish before the counts are read.
    const auto announce = [&] {
        postNotification(center, NotificationCenterName::booksDidUpdate);
        library.settle();
    };

    addElsewhere("a", "two");
    announce();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->shown() == QStringList{"A: one | two"}; }));
    // The first load and one reload for the change.
    EXPECT_EQ(view->reloads.size(), 2u);
    EXPECT_FALSE(presenter->toReload());

    // Another tab is shown: any number of changes collapse into one reload when the tab shows again.
    view->visible = false;
    addElsewhere("a", "three");
    announce();
    addElsewhere("a", "four");
    announce();
    // Two changes only set the mark. The view's count stays at two until the tab appears again.
    EXPECT_TRUE(presenter->toReload());
    EXPECT_EQ(view->reloads.size(), 2u);
    view->visible = true;
    presenter->viewDidAppear();
    // A single load brings in both "three" and "four", so the count goes from two to three and not
    // to four.
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->reloads.size() == 3u; }));
    EXPECT_EQ(view->shown(), QStringList{"A: one | two | three | four"});
    EXPECT_FALSE(presenter->toReload());
    // The mark was cleared by the reload, so appearing again loads nothing; the settle gives a
    // stray reload time to show itself.
    presenter->viewDidAppear();
    library.settle();
    EXPECT_EQ(view->reloads.size(), 3u);

    // A detached screen is told nothing; a change only marks the list for reloading.
    presenter->detachView();
    // The view still counts as visible, so what holds the reload back here is the detaching alone.
    announce();
    EXPECT_EQ(view->reloads.size(), 3u);
    EXPECT_TRUE(presenter->toReload());
}

TEST_F(QuoteListPresenterTest, QuotesKeepTheirIdentifiersAcrossReloads) {
    open({{"a", QStringLiteral("A"), {"one", "two"}}});
    // Kept from before the reload, both to compare its identifier and to delete with it
    // afterwards.
    const Quote one = shownQuote("one");
    addElsewhere("a", "three");
    // The list must really have reloaded, or the identifiers would be compared within one and the
    // same load.
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->shown() == QStringList{"A: one | two | three"}; }));
    EXPECT_EQ(shownQuote("one").id(), one.id());
    // So a delete chosen on a card before the reload still finds its quote.
    presenter->deleteQuote(one);
    EXPECT_TRUE(library.waitForQuotes("a", {"two", "three"}));
}

TEST_F(QuoteListPresenterTest, AFailedLoadLeavesTheListAsItWas) {
    // Every load through this service meets the failing repository, while feedback and notices are
    // still recorded by the fixture's library.
    auto service = std::make_shared<BookService>(std::make_shared<FailingBookRepository>(), nullptr, nullptr,
                                                 nullptr, UserCalendar());
    platform::NotificationCenter center;
    auto presenter = std::make_shared<QuoteListPresenter>(service, library.feedback(), flow, center);
    presenter->attach(view);
    // There is no reload to wait for, so the work is left to finish before the absence of one is
    // checked.
    library.settle();
    // Showing an empty list would also count as a reload, so none at all means that the failure
    // did not clear what the view had.
    EXPECT_TRUE(view->reloads.empty());
    // A failed load gives no feedback and posts no notice that the library records.
    EXPECT_TRUE(library.feedback()->events().isEmpty());
    EXPECT_TRUE(library.notices.isEmpty());
}

/*
 * Runs the list of catalogue editions against a real repository that talks HTTP to a local server,
 * and checks what goes out and what comes back. A test sets its route first, then open() attaches
 * the view, which starts the search; the answer reaches the fake view as reloads. Picking an
 * edition raises an alert, whose handler passes the resulting book to the delegate and asks the
 * coordinator to dismiss the list. Answers arrive asynchronously, so the tests wait for a visible
 * effect before they assert.
 */
#include "InsertFixture.h"
#include "app/lists/ListsFixture.h"
#include "app/insert/BookFillInfoListPresenter.h"

#include <gtest/gtest.h>

using namespace inserttest;
using testsupport::StubResponse;
using namespace std::chrono_literals;

namespace {

constexpr const char* volumesPath = "/books/v1/volumes";

struct FillDelegate : BookFillInfoListPresenterDelegate {
    std::vector<Book> filled;
    void didFillBook(const Book& book) override { filled.push_back(book); }
};

// The catalogue list over the stand-in catalogue, with its screen, flow and form stand-ins.
struct FillList {
    Library library;
    std::shared_ptr<FakeInserting> coordinator = std::make_shared<FakeInserting>();
    std::shared_ptr<liststest::FakeBookListView> view = std::make_shared<liststest::FakeBookListView>();
    std::shared_ptr<FillDelegate> delegate = std::make_shared<FillDelegate>();
    // Declared last, so on destruction this reference goes before the view, the delegate and the
    // server it works with.
    std::shared_ptr<BookFillInfoListPresenter> presenter;

    // The route has to be on the server before this call: attaching is enough to send the request.
    // The delegate is set before that, so it is in place whenever an edition is picked.
    void open(const Book& book) {
        presenter = std::make_shared<BookFillInfoListPresenter>(book, library.catalogue, coordinator);
        presenter->delegate = delegate;
        presenter->attach(view);
    }
    // Looks at the latest reload alone. An empty result means either no reload yet or a reload
    // without books, so waiting for an empty list proves nothing by itself.
    QStringList shownTitles() const {
        QStringList titles;
        if (!view->reloads.empty())
            for (const Book& book : view->reloads.back().books)
                titles << book.title.value_or(QString());
        return titles;
    }
    bool waitForTitles(const QStringList& titles) {
        const bool reached = testsupport::waitUntil([&] { return shownTitles() == titles; });
        // Lets other work queued along with the reload finish before the caller asserts.
        testsupport::drainMainQueue();
        return reached;
    }
    // Chooses the answer of the alert for the shown edition at the index.
    void choose(int index, const QString& answerKey) {
        // The index counts within the latest reload and must exist there. Selecting fills
        // alertActions; the answer is then found by its localized title, and with no match no
        // handler runs and the delegate gets nothing.
        presenter->didSelect(view->reloads.back().books.at(index));
        for (const auto& action : view->alertActions)
            if (action.title == platform::Localized::string(answerKey))
                action.handler();
        testsupport::drainMainQueue();
    }
};

// Sets no ISBN and no authors, so the search goes by title. The fields a reader owns, such as
// dates, tags, series and quotes, carry values, so a fill that reset one of them would show.
Book formBook() {
    Book book(std::optional<QString>(u"F-1"_qs), nullptr);
    book.state = BookState::wishlist;
    book.readStatus = ReadStatus::read;
    book.startReadingDate = QDateTime(QDate(2023, 1, 2), QTime(10, 0), QTimeZone::utc());
    book.endReadingDate = QDateTime(QDate(2023, 2, 3), QTime(10, 0), QTimeZone::utc());
    book.title = u"Dune"_qs;
    book.description = u"My own words"_qs;
    book.publisher = u"Chilton"_qs;
    book.personalComment = u"Loved it"_qs;
    book.tagList = {Tag(u"T"_qs, u"Desert"_qs, 0)};
    book.series = Series(u"S"_qs, u"Dune"_qs);
    book.quoteList = {u"Fear is the mind-killer."_qs};
    return book;
}

} // namespace

TEST(BookFillInfoListPresenter, AsksByIsbn13ThenIsbn10ThenTitleAndAuthors) {
    struct Case {
        const char* name;
        std::optional<QString> isbn13;
        std::optional<QString> isbn10;
        std::optional<QString> title;
        QList<Author> authors;
        QString query;
    };
    const QList<Author> herbert{Author(u"A"_qs, u"Frank"_qs, u"Herbert"_qs)};
    // QString() inside the optional is a value that is present but empty, unlike std::nullopt.
    // Both must count as lacking: the third case has an empty ISBN-13 and therefore asks by
    // 0441013597.
    const Case cases[] = {
        {"both ISBNs", u"9780441013593"_qs, u"0441013597"_qs, u"Dune"_qs, herbert, u"isbn:9780441013593"_qs},
        {"only ISBN-10", std::nullopt, u"0441013597"_qs, u"Dune"_qs, {}, u"isbn:0441013597"_qs},
        {"empty ISBN-13", QString(), u"0441013597"_qs, u"Dune"_qs, {}, u"isbn:0441013597"_qs},
        {"empty ISBNs", QString(), QString(), u"Dune"_qs, herbert, u"intitle:\"Dune\"+inauthor:Frank Herbert"_qs},
        {"no authors", std::nullopt, std::nullopt, u"Dune"_qs, {}, u"intitle:\"Dune"_qs},
    };
    for (const Case& c : cases) {
        // A new list and server for each case, so the requests and loading counts below start from
        // zero.
        FillList list;
        list.library.server.route(volumesPath, StubResponse::json(volumes({{u"g1"_qs, u"Dune"_qs}})));
        Book book(std::optional<QString>(u"F"_qs), nullptr);
        book.isbn13 = c.isbn13;
        book.isbn10 = c.isbn10;
        book.title = c.title;
        book.authorList = c.authors;
        list.open(book);
        ASSERT_TRUE(list.waitForTitles({u"Dune"_qs})) << c.name;
        // One query, without a language, the loading indicator shown and hidden around it.
        EXPECT_EQ(list.library.queries(), QStringList{c.query}) << c.name;
        // Guards the loop below, which would pass without checking anything if the request had no
        // query items.
        EXPECT_TRUE(list.library.server.requests().front().rawQueryItems().size() > 0);
        for (const auto& [name, value] : list.library.server.requests().front().rawQueryItems())
            EXPECT_NE(name, "langRestrict") << c.name;
        EXPECT_EQ(list.view->showLoadingCalls, 1) << c.name;
        EXPECT_EQ(list.view->hideLoadingCalls, 1) << c.name;
    }
}

TEST(BookFillInfoListPresenter, MergeFillsWhatTheBookLacksOverwriteReplacesTheCatalogueFields) {
    // The first edition has every field, the second neither publisher nor description, because
    // volumes() leaves empty strings out of the JSON.
    const QByteArray answer = volumes({
        {u"g1"_qs, u"Dune Messiah"_qs, u"9780593098233"_qs, u"Ace"_qs, u"<p>The <b>second</b> book</p>"_qs,
         {u"Frank Herbert"_qs}},
        {u"g2"_qs, u"Dune"_qs, u"9780441013593"_qs, QString(), QString(), {u"Frank Herbert"_qs}},
    });
    const Book original = formBook();
    const auto keepsTheReadersOwn = [&](const Book& book) {
        EXPECT_EQ(book.id, original.id);
        EXPECT_EQ(book.state, BookState::wishlist);
        EXPECT_EQ(book.readStatus, ReadStatus::read);
        EXPECT_EQ(book.startReadingDate, original.startReadingDate);
        EXPECT_EQ(book.endReadingDate, original.endReadingDate);
        EXPECT_EQ(book.personalComment, original.personalComment);
        EXPECT_EQ(book.tagList, original.tagList);
        EXPECT_EQ(book.series, original.series);
        EXPECT_EQ(book.quoteList, original.quoteList);
        EXPECT_EQ(book.createdAt(), original.createdAt());
    };

    FillList merge;
    merge.library.server.route(volumesPath, StubResponse::json(answer));
    Book withEmptyIsbn = original;
    withEmptyIsbn.isbn13 = QString(); // empty: searched by title, and filled by the merge
    merge.open(withEmptyIsbn);
    ASSERT_TRUE(merge.waitForTitles({u"Dune Messiah"_qs, u"Dune"_qs}));
    // Selects once just to inspect the alert. choose() selects the same edition again, so the
    // single filled book below also shows that selecting without an answer hands nothing over.
    merge.presenter->didSelect(merge.view->reloads.back().books.at(0));
    // Exactly two answers, Overwrite first; no cancel (the list's own close stays the way out).
    ASSERT_EQ(merge.view->alertActions.size(), 2u);
    EXPECT_EQ(merge.view->alertActions[0].title, platform::Localized::string(u"Overwrite"_qs));
    EXPECT_EQ(merge.view->alertActions[1].title, platform::Localized::string(u"Merge"_qs));
    merge.choose(0, u"Merge"_qs);
    ASSERT_EQ(merge.delegate->filled.size(), 1u);
    const Book merged = merge.delegate->filled.front();
    // The edition is called Dune Messiah and published by Ace, yet the form's own title, publisher
    // and description win. The ISBN was empty and the authors were lacking, so those come from g1.
    EXPECT_EQ(merged.title, u"Dune"_qs);
    EXPECT_EQ(merged.publisher, u"Chilton"_qs);
    EXPECT_EQ(merged.description, u"My own words"_qs);
    EXPECT_EQ(merged.isbn13, u"9780593098233"_qs);
    EXPECT_EQ(merged.googleId, u"g1"_qs);
    ASSERT_EQ(merged.authorList.size(), 1);
    keepsTheReadersOwn(merged);
    EXPECT_EQ(merge.coordinator->calls, QStringList{u"dismissPresented"_qs});

    FillList overwrite;
    overwrite.library.server.route(volumesPath, StubResponse::json(answer));
    overwrite.open(original);
    ASSERT_TRUE(overwrite.waitForTitles({u"Dune Messiah"_qs, u"Dune"_qs}));
    overwrite.choose(1, u"Overwrite"_qs);
    ASSERT_EQ(overwrite.delegate->filled.size(), 1u);
    const Book replaced = overwrite.delegate->filled.front();
    EXPECT_EQ(replaced.title, u"Dune"_qs);
    EXPECT_EQ(replaced.isbn13, u"9780441013593"_qs);
    // The edition has no publisher and no description: the book has none now either.
    EXPECT_EQ(replaced.publisher, std::nullopt);
    EXPECT_EQ(replaced.description, std::nullopt);
    keepsTheReadersOwn(replaced);
    EXPECT_EQ(overwrite.coordinator->calls, QStringList{u"dismissPresented"_qs});
}

TEST(BookFillInfoListPresenter, TypingNarrowsTheEditionsWithoutAskingAgain) {
    FillList list;
    list.library.server.route(volumesPath, StubResponse::json(volumes({{u"g1"_qs, u"Sea Glass"_qs},
                                                                       {u"g2"_qs, u"Moor House"_qs},
                                                                       {u"g3"_qs, u"Salt and Glass"_qs}})));
    list.open(formBook());
    ASSERT_TRUE(list.waitForTitles({u"Sea Glass"_qs, u"Moor House"_qs, u"Salt and Glass"_qs}));
    // Matching ignores case: GLASS keeps Sea Glass and Salt and Glass and drops Moor House. The
    // reload comes within the call, so no wait is needed.
    list.presenter->search(u"GLASS"_qs);
    EXPECT_EQ(list.shownTitles(), (QStringList{u"Sea Glass"_qs, u"Salt and Glass"_qs}));
    list.presenter->search(u"zzz"_qs);
    EXPECT_TRUE(list.shownTitles().isEmpty());
    list.presenter->cancelSearch();
    EXPECT_EQ(list.shownTitles().size(), 3);
    // Even the explicit search button must not send a second request: the count stays at the one
    // made by open().
    list.presenter->searchButtonDidTap(u"moor"_qs);
    testsupport::drainMainQueue();
    EXPECT_EQ(list.library.server.requestCount(), 1);
    // Closing the list changes nothing on the form.
    list.presenter->dismissDidTap();
    EXPECT_EQ(list.coordinator->calls, QStringList{u"dismissPresented"_qs});
    EXPECT_TRUE(list.delegate->filled.empty());
}

TEST(BookFillInfoListPresenter, AFailedSearchLeavesTheEmptyList) {
    FillList list;
    list.library.server.route(volumesPath, StubResponse::text(500));
    list.open(formBook());
    // Waits for the indicator to hide, not for titles: the list is empty before and after the
    // failure, so waiting for no titles would succeed at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list.view->hideLoadingCalls == 1; }));
    testsupport::drainMainQueue();
    ASSERT_FALSE(list.view->reloads.empty());
    for (const auto& reload : list.view->reloads) {
        EXPECT_TRUE(reload.books.isEmpty());
        EXPECT_TRUE(reload.showPlaceholderIfEmpty);
    }
    // An error status is a request that failed: the catalogue cannot be reached, not "nothing found".
    EXPECT_EQ(
        list.view->placeholderMessage,
        platform::Localized::format(u"CatalogueUnreachable"_qs,
                                    {platform::Localized::format(u"CatalogueErrorStatus"_qs, {u"500"_qs})}));
}

TEST(BookFillInfoListPresenter, AnAnswerAfterTheListClosedIsDropped) {
    FillList list;
    StubResponse slow = StubResponse::json(volumes({{u"g1"_qs, u"Dune"_qs}}));
    slow.delay = 300ms;
    list.library.server.route(volumesPath, slow);
    list.open(formBook());
    // The request must have reached the server, or the test would show a search that was never
    // sent instead of an answer that was dropped.
    ASSERT_TRUE(list.library.server.waitForRequests(1));
    // The screen goes first; the presenter stays a moment longer: the answer changes nothing.
    list.view.reset();
    list.presenter->detachView();
    // The condition is never true, so this simply waits out 600 ms, twice the 300 ms delay, and
    // the answer falls within it.
    testsupport::waitUntil([] { return false; }, 600ms);
    EXPECT_TRUE(list.presenter->books().isEmpty());
    // Then a list closed before its answer: nothing is left to touch.
    FillList second;
    second.library.server.route(volumesPath, slow);
    second.open(formBook());
    ASSERT_TRUE(second.library.server.waitForRequests(1));
    second.presenter.reset();
    // Counted after the presenter is gone, as reloads made while it was alive are allowed.
    const auto reloads = second.view->reloads.size();
    testsupport::waitUntil([] { return false; }, 600ms);
    EXPECT_EQ(second.view->reloads.size(), reloads);
    EXPECT_EQ(second.view->hideLoadingCalls, 0);
    EXPECT_TRUE(second.delegate->filled.empty());
}

// The books lent to one contact over a real store: pages of 100, reloading after changes, search, the
// empty state and a failed load, the context-menu writes, the flows it opens, and writing the picker's
// choice as loans and returns.

#include "app/lending/LendBookListPresenter.h"
#include "LendingFixture.h"
#include "kit/persistence/NotificationCenterName.h"
#include "platform/core/Localized.h"

#include <gtest/gtest.h>

using namespace lendingtest;
using liststest::FakeBookListView;

namespace {

// Joins one library, one flow, one view and one notification centre around the contact Carla.
// Tests write their books first and attach the view afterwards, because attaching starts the first
// load.
struct LentListFixture {
    LendingLibrary library;
    std::shared_ptr<FakeFlow> flow = std::make_shared<FakeFlow>();
    std::shared_ptr<FakeBookListView> view = std::make_shared<FakeBookListView>();
    platform::NotificationCenter center;
    Contact carla{u"C"_qs, u"Carla"_qs, u"Neri"_qs, 250};

    LentListFixture() {
        // Dario is there so that tests can prove his loans stay out of Carla's list and are left
        // alone when hers change.
        library.writeContacts({{u"C"_qs, u"Carla"_qs, u"Neri"_qs}, {u"D"_qs, u"Dario"_qs, std::nullopt}});
    }
    // Builds a new presenter on each call and does not attach it, which leaves room to prepare the
    // store or make fetches fail before the first load.
    std::shared_ptr<LendBookListPresenter> presenter() {
        return std::make_shared<LendBookListPresenter>(library.books, library.factory->localTagRepository(),
                                                       library.feedback(), std::make_shared<FilterService>(),
                                                       carla, flow, center, fixedCalendar());
    }
    // The count is a total since the fixture was made, not the number of further reloads: after
    // the first load, the next one is waited for with 2. Draining the main queue afterwards lets
    // work queued behind the reload finish before the test looks at the view.
    bool waitForReloads(std::size_t count) {
        const bool reached = testsupport::waitUntil([&] { return view->reloads.size() >= count; });
        testsupport::drainMainQueue();
        return reached;
    }
    bool waitForAppends(std::size_t count) {
        const bool reached = testsupport::waitUntil([&] { return view->appends.size() >= count; });
        testsupport::drainMainQueue();
        return reached;
    }
    // Writes each fetch as limit@skip, so "100@200" asks for 100 books after the first 200; a
    // missing limit or skip shows as -1. Comparing the whole list proves the order of the fetches
    // and that there were no extra ones.
    QStringList fetches() const {
        QStringList out;
        for (const auto& fetch : library.books->fetches())
            out << QString::number(fetch.limit.value_or(-1)) + u"@"_qs +
                       QString::number(fetch.skip.value_or(-1));
        return out;
    }
};

} // namespace

TEST(LendBookListPresenter, ShowsTheContactsBooksAHundredAtATime) {
    LentListFixture fixture;
    fixture.library.writeLentBooks(u"C"_qs, 250);
    // Dario's loans and a free book sit in the same store; the total of 250 reached below proves
    // that neither gets into the list.
    fixture.library.writeLentBooks(u"D"_qs, 5, u"D"_qs);
    fixture.library.writeBooks({{u"F1"_qs, u"Free one"_qs}});
    auto presenter = fixture.presenter();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    ASSERT_EQ(fixture.view->reloads.back().books.size(), 100);
    EXPECT_EQ(fixture.view->shownIds().first(), u"L000"_qs);
    EXPECT_EQ(fixture.view->shownIds().last(), u"L099"_qs);
    EXPECT_EQ(presenter->bookIds(), fixture.view->shownIds());
    EXPECT_EQ(fixture.view->dismissShown, true);
    EXPECT_NE(std::find(fixture.view->shownButtons.begin(), fixture.view->shownButtons.end(), u"+add"_qs),
              fixture.view->shownButtons.end());
    EXPECT_EQ(fixture.view->placeholderMessage, platform::Localized::string(u"AddBookPlaceholder"_qs));
    ASSERT_TRUE(fixture.view->placeholderImage.has_value());
    EXPECT_FALSE(fixture.view->placeholderImage->isNull());

    presenter->fetchNextPage();
    ASSERT_TRUE(fixture.waitForAppends(1));
    presenter->fetchNextPage();
    ASSERT_TRUE(fixture.waitForAppends(2));
    // The third page asks for 100 books from 200 on and gets the 50 that remain.
    EXPECT_EQ(fixture.view->appends[1].size(), 50);
    EXPECT_EQ(fixture.view->shownIds().size(), 250);
    EXPECT_EQ(fixture.view->shownIds().last(), u"L249"_qs);
    // The page after the last is empty: the same page is asked for again next time.
    presenter->fetchNextPage();
    // An empty page appends nothing, so the end of the fetch is the only sign to wait for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !presenter->isFetchingNext(); }));
    // The fetch at 300 found nothing, so the position falls back to 200, the last page that had
    // books. The next call computes 300 again, which is why "100@300" appears twice and books
    // added later could still be found.
    EXPECT_EQ(presenter->skip(), 200);
    presenter->fetchNextPage();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !presenter->isFetchingNext(); }));
    EXPECT_EQ(fixture.fetches(),
              (QStringList{u"100@0"_qs, u"100@100"_qs, u"100@200"_qs, u"100@300"_qs, u"100@300"_qs}));
    // The two empty pages never reached the view.
    EXPECT_EQ(fixture.view->appends.size(), 2u);
    // Appended pages are not among the loaded ids.
    EXPECT_EQ(presenter->bookIds().size(), 100);
}

TEST(LendBookListPresenter, AChangeWhileCoveredReloadsEveryLoadedPageOnce) {
    LentListFixture fixture;
    fixture.library.writeLentBooks(u"C"_qs, 250);
    auto presenter = fixture.presenter();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    presenter->fetchNextPage();
    ASSERT_TRUE(fixture.waitForAppends(1));

    // While the view is not visible, a change is only remembered. Two notifications set the same
    // mark, so they cost one reload later.
    fixture.view->visible = false; // a book's details sheet covers the list
    postNotification(fixture.center, NotificationCenterName::booksDidUpdate);
    postNotification(fixture.center, NotificationCenterName::booksDidUpdate);
    testsupport::drainMainQueue();
    EXPECT_TRUE(presenter->toReload());
    // Still the two page fetches from before; the drain above gave a premature reload the chance
    // to show itself.
    EXPECT_EQ(fixture.fetches().size(), 2);

    fixture.view->visible = true;
    presenter->viewDidAppear();
    ASSERT_TRUE(fixture.waitForReloads(2));
    // Two pages were loaded, so the reload asks for both in one fetch of 200 from the start. The
    // user keeps the length of list they had scrolled to, and unlike appended pages, all 200 books
    // now count among the loaded ids.
    EXPECT_EQ(fixture.fetches(), (QStringList{u"100@0"_qs, u"100@100"_qs, u"200@0"_qs}));
    EXPECT_EQ(fixture.view->reloads.back().books.size(), 200);
    EXPECT_EQ(presenter->bookIds().size(), 200);
    // The mark was cleared by the reload, so appearing again without a new change fetches nothing.
    presenter->viewDidAppear();
    testsupport::drainMainQueue();
    EXPECT_EQ(fixture.fetches().size(), 3);
}

TEST(LendBookListPresenter, TheSameSearchLoadsOnceAndCancellingShowsTheFirstPage) {
    LentListFixture fixture;
    fixture.library.writeLentBooks(u"C"_qs, 250);
    auto presenter = fixture.presenter();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    presenter->search(u"Lent 24"_qs);
    // Differs from the search before it only in case and comes before that one is waited for, so
    // it must be taken as the same search.
    presenter->search(u"LENT 24"_qs);
    ASSERT_TRUE(fixture.waitForReloads(2));
    EXPECT_EQ(fixture.view->shownIds().size(), 10); // Lent 240 .. Lent 249
    EXPECT_EQ(presenter->bookIds(), fixture.view->shownIds());
    presenter->cancelSearch();
    ASSERT_TRUE(fixture.waitForReloads(3));
    // One fetch each for the first load, the search and the cancel; a second search load would
    // make four. The record does not show the search text, so the ids in the view are what tells
    // the searches apart.
    EXPECT_EQ(fixture.fetches(), (QStringList{u"100@0"_qs, u"100@0"_qs, u"100@0"_qs}));
    EXPECT_EQ(fixture.view->shownIds().size(), 100);
}

TEST(LendBookListPresenter, AContactWithoutBooksShowsTheEmptyState) {
    LentListFixture fixture;
    fixture.library.writeLentBooks(u"D"_qs, 3, u"D"_qs);
    auto presenter = fixture.presenter();
    presenter->attach(fixture.view);
    // A load that finds nothing still reloads the view, with an empty list; the placeholder
    // depends on that call.
    ASSERT_TRUE(fixture.waitForReloads(1));
    EXPECT_TRUE(fixture.view->reloads.back().books.isEmpty());
    EXPECT_TRUE(fixture.view->reloads.back().showPlaceholderIfEmpty);
}

TEST(LendBookListPresenter, AFailedLoadHidesTheLoadingAndReportsTheFailure) {
    LentListFixture fixture;
    fixture.library.writeLentBooks(u"C"_qs, 3);
    fixture.library.books->failFetches(true);
    auto presenter = fixture.presenter();
    presenter->attach(fixture.view);
    // Feedback is waited for because a failed load brings no reload.
    ASSERT_TRUE(fixture.library.waitForFeedback(1));
    EXPECT_EQ(fixture.view->showLoadingCalls, 1);
    EXPECT_EQ(fixture.view->hideLoadingCalls, 1);
    EXPECT_EQ(fixture.library.feedback()->events().first().kind, FeedbackEvent::Kind::error);
    EXPECT_EQ(fixture.library.notices.size(), 1);
    // An empty reload here would tell the user that nothing is lent, when in truth the books could
    // not be read.
    EXPECT_TRUE(fixture.view->reloads.empty());
}

TEST(LendBookListPresenter, ContextMenuWritesKeepTheLoan) {
    LentListFixture fixture;
    fixture.library.writeLentBooks(u"C"_qs, 2);
    auto presenter = fixture.presenter();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    const Book first = fixture.view->shown().at(0);

    // Already in the library: nothing is written, no feedback.
    presenter->moveToLibrary(first);
    // Gives a write that should not happen the time to happen, so that the zero below means
    // something.
    fixture.library.settle();
    EXPECT_EQ(fixture.library.books->updateCalls(), 0);
    EXPECT_TRUE(fixture.library.feedback()->events().isEmpty());

    presenter->moveToWishlist(first);
    ASSERT_TRUE(fixture.library.waitForFeedback(1));
    // Read back from the store, since the copy held by the test would not show what was written.
    // Only the state may change: the contact and the original loan date have to survive the write.
    const auto stored = fixture.library.stored(first.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->state, BookState::wishlist);
    ASSERT_TRUE(stored->loaned.has_value());
    EXPECT_EQ(stored->loaned->id(), u"C"_qs);
    EXPECT_EQ(stored->loanedDate, storedLoanDate());
}

TEST(LendBookListPresenter, OpensBooksThePickerAndClosesTheSheetThroughTheFlow) {
    LentListFixture fixture;
    fixture.library.writeLentBooks(u"C"_qs, 120);
    auto presenter = fixture.presenter();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    // Compared as a whole vector, so the order matters as well as the content.
    EXPECT_EQ(presenter->keyActions(),
              (std::vector<KeyAction>{KeyAction::addNew, KeyAction::search, KeyAction::dismiss}));

    presenter->didSelect(fixture.view->shown().at(3));
    presenter->addDidTap();
    // The command and the add button lead to the same picker, hence "picker" twice in the calls.
    presenter->insertCommand();
    presenter->dismissDidTap();
    EXPECT_EQ(fixture.flow->calls,
              (QStringList{u"details"_qs, u"picker"_qs, u"picker"_qs, u"dismissPresented"_qs}));
    EXPECT_EQ(fixture.flow->book->id, u"L003"_qs);
    EXPECT_EQ(fixture.flow->contact->id(), u"C"_qs);
    // The picker starts from the loaded ids, here the first page of 100 out of 120 books.
    EXPECT_EQ(fixture.flow->pickerBookIds, presenter->bookIds());
    // Both sides are compared as pointers to the delegate interface, because a base class can sit
    // at another address than the object itself. The flow holds the delegate weakly, so the lock
    // also proves that the presenter is still alive.
    EXPECT_EQ(fixture.flow->pickerDelegate.lock().get(),
              static_cast<LendBookListSelectPresenterDelegate*>(presenter.get()));
}

TEST(LendBookListPresenter, SavingThePickerChangesOnlyTheLoansTheUserChanged) {
    LentListFixture fixture;
    fixture.library.writeLentBooks(u"C"_qs, 250);
    fixture.library.writeBooks({{u"F1"_qs, u"Free one"_qs},
                                {u"F2"_qs, u"Free two"_qs, BookState::wishlist},
                                {u"G1"_qs, u"Gone to Dario"_qs, BookState::library, u"D"_qs, {}}});
    auto presenter = fixture.presenter();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));

    // The selection the picker began with: all 250 ids, padded to three digits so that 5 becomes
    // "L005". It is wider than the 100 books the presenter has loaded.
    QStringList start;
    for (int index = 0; index < 250; ++index)
        start << QStringLiteral("L%1").arg(index, 3, 10, QLatin1Char('0'));
    // Taken back: one of the first page and one beyond it. Lent: two free books, and one that was lent to
    // someone else since the picker showed it.
    QStringList chosen = start;
    chosen.removeAll(u"L005"_qs);
    chosen.removeAll(u"L150"_qs);
    chosen << u"F2"_qs << u"F1"_qs << u"G1"_qs;
    // What to write follows from the difference between the two lists. Missing from the choice are
    // L005 and L150, which come back; new in it are F2, F1 and G1, of which only the free ones are
    // lent.
    presenter->didSave(chosen, start);
    ASSERT_TRUE(fixture.library.waitForFeedback(1));
    EXPECT_EQ(fixture.library.feedback()->events().first().kind, FeedbackEvent::Kind::success);
    EXPECT_EQ(fixture.library.books->updateCalls(), 1); // one write for all of them
    // The picker's choice becomes the loaded ids as it stands, in the same order: 250 less 2 plus
    // 3 makes 251, with G1 among them although its loan stays with Dario.
    EXPECT_EQ(presenter->bookIds(), chosen);

    // Goes through the whole store and not just the list, so a write to a book nobody touched
    // would be caught too.
    for (const Book& book : fixture.library.allBooks()) {
        SCOPED_TRACE(book.id.toStdString());
        if (book.id == u"L005"_qs || book.id == u"L150"_qs) {
            EXPECT_FALSE(book.loaned.has_value());
            EXPECT_FALSE(book.loanedDate.has_value());
        } else if (book.id == u"F1"_qs || book.id == u"F2"_qs) {
            ASSERT_TRUE(book.loaned.has_value());
            EXPECT_EQ(book.loaned->id(), u"C"_qs);
            // New loans carry today's date, and F2 shows that a wishlist book can be lent as well.
            EXPECT_EQ(book.loanedDate, today());
        } else if (book.id == u"G1"_qs) {
            ASSERT_TRUE(book.loaned.has_value());
            EXPECT_EQ(book.loaned->id(), u"D"_qs);
            EXPECT_EQ(book.loanedDate, storedLoanDate());
        } else {
            ASSERT_TRUE(book.loaned.has_value());
            EXPECT_EQ(book.loaned->id(), u"C"_qs);
            // The old date proves that the other 248 loans were left alone; lending them again
            // would have moved them to today.
            EXPECT_EQ(book.loanedDate, storedLoanDate());
        }
    }
}

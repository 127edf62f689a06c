// The details presenter over a real library: the left button's modes and keyboard commands, the working
// copy that reaches the store only on save, state and read-status moves with their page rules, the page
// count, deletion, the hand-offs to the other flows and what comes back from them, links and sharing.

#include "DetailsFixture.h"

#include "kit/model/Contact.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/DarwinNotificationCenter.h"
#include "kit/persistence/PersistenceTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>

using namespace detailstest;

namespace {

// Only builds the book in memory; a test that needs it in the store calls addBook() itself. The
// 300 pages are what the page tests count on: page 120 is a fraction of 0.4 and page 300 is the
// last one.
Book storedBook(const QString& id, BookState state, const QString& title = QStringLiteral("Dune")) {
    Book book(id, nullptr);
    book.title = title;
    book.state = state;
    book.pageCount = 300;
    return book;
}

// How a book leaves the store while its details are open.
enum class Deletion { fromAList, byAnotherProgram, deleteAll };

// Words for the trace of a failing case. The switch has no default, so a compiler that warns about
// unhandled enumerators can point here when a way of deleting is added; the return after it serves
// only a value outside the enumeration.
const char* name(Deletion deletion) {
    switch (deletion) {
    case Deletion::fromAList:
        return "from a list";
    case Deletion::byAnotherProgram:
        return "by another program";
    case Deletion::deleteAll:
        return "by Delete All Books";
    }
    return "";
}

// Deletes the book and waits for the store to answer (not for the main queue). Another program announces
// its save on the session bus, as shelvara-intents does, when `announced`.
void deleteBook(DetailsLibrary& library, const Book& book, Deletion deletion, bool announced = true) {
    using persistencetest::await;
    // Fetched from the factory of the library under test, so the first and last ways of deleting
    // go through the same library as the open details. Deletion by another program uses the
    // repository of its own library instead.
    auto books = library.factory->localBookRepository();
    switch (deletion) {
    case Deletion::fromAList:
        // ASSERT macros need a function returning void, which is why this helper reports nothing
        // to its caller. A failure leaves only the helper: it is recorded, and the calling test
        // runs on.
        ASSERT_TRUE(await<bool>([&](auto done) { books->remove(book, done); }).has_value());
        return;
    case Deletion::byAnotherProgram: {
        // A store of its own on the same file, with its own notification centre.
        const persistencetest::Library other = persistencetest::Library::openCurrent();
        // The answer is awaited before anything is announced, so whoever reacts to the
        // notification finds the book already gone from the file.
        ASSERT_TRUE(await<bool>([&](auto done) { other.books->remove(book, done); }).has_value());
        if (announced)
            DarwinNotificationCenter::shared().postNotification(
                DarwinNotification::Name::didSaveManagedObjectContextExternally());
        // With `announced` false the deletion is in the file but nothing has been posted, which is
        // how a test gets a save to run before the details know of it.
        return;
    }
    case Deletion::deleteAll: {
        // Answered on the main queue when it succeeds: waited for with the queue running.
        auto removed = std::make_shared<std::atomic<int>>(0);
        // 0 means no answer yet, 1 a deletion that succeeded, 2 an error or a false result. The
        // callback shares ownership of the counter, so an answer that comes after the wait has
        // given up still writes to live memory.
        books->removeAll([removed](platform::Result<bool> result) { *removed = result && *result ? 1 : 2; });
        // Ends on either answer, so a failed deletion does not run into the time limit; the next
        // check then tells 2 from 1.
        ASSERT_TRUE(testsupport::waitUntil([&] { return *removed != 0; }));
        ASSERT_EQ(*removed, 1);
        return;
    }
    }
}

// The details' edits: a comment, the reading progress (a page, which moves the status), a page alone.
struct Edit {
    const char* name;
    // The read status the book is stored with before it is opened. It decides what a page edit
    // touches: from toRead the page also moves the status, from reading it changes the reading
    // records alone.
    ReadStatus stored;
    std::function<void(NewBookDetailsPresenter&)> make;
};

// Pages 120 and 150 both lie inside the 300 pages of storedBook(), so neither marks the book read.
// The third edit leaves the book itself equal to the stored one, so a save has only a reading
// record to write.
std::vector<Edit> edits() {
    return {
        {"a comment", ReadStatus::toRead,
         [](NewBookDetailsPresenter& details) {
             details.personalCommentDidChange(QStringLiteral("Unsaved"));
         }},
        {"a page and the status", ReadStatus::toRead,
         [](NewBookDetailsPresenter& details) { details.currentPageDidChange(120); }},
        {"a page alone", ReadStatus::reading,
         [](NewBookDetailsPresenter& details) { details.currentPageDidChange(150); }},
    };
}

// One tag with a colour and one without, so both forms pass through the screen and the store. The
// order counts, since the lists are compared whole.
QList<Tag> someTags() {
    return {Tag(QStringLiteral("t1"), QStringLiteral("Classic"), QColor(20, 20, 120), 0),
            Tag(QStringLiteral("t2"), QStringLiteral("Desert"), std::nullopt, 0)};
}

} // namespace

// Each case opens a book, checks that the button starts as close, plays the taps and compares the
// resulting mode, keyboard commands and counts. The mode follows from comparing the working copy
// with the book as opened, so undoing a move brings back close.
TEST(DetailsPresenter, DismissButtonModesAndKeyCommands) {
    using Mode = DetailsDismissButtonMode;
    enum class Tap { library, wishlist, page };
    struct Case {
        const char* name;
        std::optional<BookState> stored; // none: a book found online, not in the store
        std::vector<Tap> taps;
        Mode mode;
        std::vector<KeyAction> keys;
        // Expected both as the count of added books and as the number of review prompts. It counts
        // moves into the library, not the outcome: the found book that goes in and out again ends
        // on close but still counts 1.
        qint64 added;
        ReadStatus status = ReadStatus::toRead;
    };
    // The three lists are compared in order. Only the first command follows the mode: save in save
    // mode, dismiss in close mode. In delete mode the button's own action is deleteItem, so that
    // list has no extra command in front.
    const std::vector<KeyAction> saveKeys{KeyAction::save, KeyAction::deleteItem, KeyAction::edit};
    const std::vector<KeyAction> closeKeys{KeyAction::dismiss, KeyAction::deleteItem, KeyAction::edit};
    const std::vector<KeyAction> deleteKeys{KeyAction::deleteItem, KeyAction::edit};
    const std::vector<Case> cases = {
        {"found, unchanged", std::nullopt, {}, Mode::close, closeKeys, 0},
        {"found, into the library", std::nullopt, {Tap::library}, Mode::save, saveKeys, 1},
        {"found, into the library and out again",
         std::nullopt,
         {Tap::library, Tap::library},
         Mode::close,
         closeKeys,
         1},
        {"stored, unchanged", BookState::library, {}, Mode::close, closeKeys, 0},
        {"stored, out of the library", BookState::library, {Tap::library}, Mode::deleteItem, deleteKeys, 0},
        {"stored wishlist, into the library", BookState::wishlist, {Tap::library}, Mode::save, saveKeys, 1},
        {"stored, only the page changed",
         BookState::library,
         {Tap::page},
         Mode::save,
         saveKeys,
         0,
         ReadStatus::reading},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new fixture for each case, so the counts of added books and reviews start from zero.
        PresenterFixture fixture;
        // A found book gets the state none and is not added to the store. The other cases are
        // stored in the same state they are opened with, otherwise the book would not start out
        // unchanged.
        Book book = storedBook(QStringLiteral("B1"), test.stored.value_or(BookState::none));
        book.readStatus = test.status;
        if (test.stored)
            fixture.library.addBook(book);
        auto presenter = fixture.open(book);
        EXPECT_EQ(fixture.mode(), Mode::close);
        for (Tap tap : test.taps) {
            if (tap == Tap::library)
                presenter->toggleLibrary();
            else if (tap == Tap::wishlist)
                presenter->toggleWishlist();
            else
                presenter->currentPageDidChange(42);
            // Inside the loop, so that of two taps on the library the second acts on the settled
            // result of the first.
            settle();
        }
        EXPECT_EQ(fixture.mode(), test.mode);
        EXPECT_EQ(presenter->dismissButtonMode(), test.mode);
        EXPECT_EQ(presenter->keyActions(), test.keys);
        EXPECT_EQ(fixture.addedBooksCount(), test.added);
        // The two copies of the book compare equal here although the mode is save. Deciding the
        // mode from the books alone would lose a page edit, so the reading records must be
        // compared as well.
        if (test.taps == std::vector<Tap>{Tap::page}) {
            EXPECT_EQ(presenter->book(), presenter->updatedBook()) << "only the reading records differ";
        }
        // The review prompt is asked for at the tap that adds a book, not at the save.
        EXPECT_EQ(fixture.review->reviews.load(), test.added);
    }
}

TEST(DetailsPresenter, ClosingAFoundBookWritesNothing) {
    PresenterFixture fixture;
    auto presenter = fixture.open(storedBook(QStringLiteral("F1"), BookState::none));
    presenter->dismissAction();
    // Checked without waiting: with nothing to write, the details finish within dismissAction().
    // The tests that save have to wait for the same count.
    EXPECT_EQ(fixture.coordinator->finishes, 1);
    EXPECT_EQ(fixture.service->updates, 0);
    EXPECT_FALSE(fixture.library.stored(QStringLiteral("F1")));
}

// The state none turns into library in the working copy only, and dismissAction() then acts as
// save because the copy differs. The store is looked at on both sides of that call.
TEST(DetailsPresenter, FoundBookMovedIntoTheLibraryIsStoredOnSave) {
    PresenterFixture fixture;
    auto presenter = fixture.open(storedBook(QStringLiteral("F1"), BookState::none));
    presenter->toggleLibrary();
    settle();
    EXPECT_EQ(fixture.view->state, BookState::library);
    EXPECT_EQ(fixture.view->editVisible, true);
    EXPECT_FALSE(fixture.library.stored(QStringLiteral("F1"))) << "the move is only an edit until the save";
    presenter->dismissAction();
    // The store is read after the finish, because a save is answered later than the call that
    // starts it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.coordinator->finishes == 1; }));
    const auto stored = fixture.library.stored(QStringLiteral("F1"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->state, BookState::library);
    // The last event is the one that matters, as earlier steps may have given feedback of their
    // own.
    EXPECT_EQ(fixture.feedback->events().back().kind, FeedbackEvent::Kind::success);
}

TEST(DetailsPresenter, EditsReachTheStoreOnlyWhenSaved) {
    PresenterFixture fixture;
    Book book = storedBook(QStringLiteral("B1"), BookState::library);
    // A quote already in the store shows that a new one is appended to the list rather than
    // replacing it.
    book.quoteList = {QStringLiteral("First quote")};
    fixture.library.addBook(book);
    auto presenter = fixture.open(book);

    // One edit of each kind, made through the same methods the screen and the other flows call.
    // None of them waits for the store, since they change only the working copy and its reading
    // records.
    presenter->personalCommentDidChange(QStringLiteral("Loved it"));
    presenter->didSelectTags(someTags());
    presenter->didSelectSeries(Series(QStringLiteral("s1"), QStringLiteral("Dune Chronicles")));
    presenter->didSaveQuote(Quote(QStringLiteral("new"), QStringLiteral("Second quote")));
    presenter->didSelectContact(
        Contact(QStringLiteral("c1"), QStringLiteral("Ada"), QStringLiteral("Byron"), 0));
    presenter->startDateDidChange(march(1));
    // Page 120 of 300 lies between the first and the last, so besides the record it moves the
    // status from toRead to reading; both are expected after the save.
    presenter->currentPageDidChange(120);
    settle();
    EXPECT_EQ(fixture.mode(), DetailsDismissButtonMode::save);

    // Read while the button already offers save, which shows that the edits were noticed and yet
    // not written.
    const auto untouched = fixture.library.stored(QStringLiteral("B1"));
    ASSERT_TRUE(untouched);
    EXPECT_FALSE(untouched->personalComment);
    EXPECT_TRUE(untouched->tagList.isEmpty());
    // Reading records are kept apart from the book, so an untouched book alone would not prove
    // that the page had not been written.
    EXPECT_TRUE(fixture.library.progress(QStringLiteral("B1")).isEmpty());

    presenter->dismissAction();
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.coordinator->finishes == 1; }));
    const auto saved = fixture.library.stored(QStringLiteral("B1"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->personalComment, QStringLiteral("Loved it"));
    EXPECT_EQ(saved->tagList.size(), 2);
    ASSERT_TRUE(saved->series);
    EXPECT_EQ(saved->series->name(), QStringLiteral("Dune Chronicles"));
    EXPECT_EQ(saved->quoteList, (QList<QString>{"First quote", "Second quote"}));
    ASSERT_TRUE(saved->loaned);
    EXPECT_EQ(saved->loaned->completeName(), QStringLiteral("Ada Byron"));
    // didSelectContact() is given no date; the presenter adds the current one, which under the
    // fixture is testNow().
    EXPECT_EQ(saved->loanedDate, testNow());
    EXPECT_EQ(saved->readStatus, ReadStatus::reading);
    const auto records = fixture.library.progress(QStringLiteral("B1"));
    // Exactly one record, for the page. The start date is stored without adding a record of its
    // own.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().endReadPages(), 120);
}

// A failed save stored nothing: its one notice names what was not saved, and the screen stays with every
// edit, which the next Save stores.
TEST(DetailsPresenter, FailedSaveKeepsTheScreenAndShowsTheNotice) {
    PresenterFixture fixture;
    Book book = storedBook(QStringLiteral("B1"), BookState::library);
    fixture.library.addBook(book);
    auto presenter = fixture.open(book);
    presenter->personalCommentDidChange(QStringLiteral("Kept"));
    presenter->finishDateDidChange(testNow());
    // Switched on after the edits, so that the save is the first update to meet the failure.
    fixture.service->failUpdates = true;
    presenter->dismissAction();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fixture.notices.isEmpty(); }));
    // Lets anything still queued arrive before the notices are counted; without it a second notice
    // for the same failure could go unseen.
    settle();
    EXPECT_EQ(fixture.notices.size(), 1);
    // The first line lists what was changed in an order of its own: the comment was edited first
    // here, yet the reading dates come first. The second line is the reason given by the service.
    EXPECT_EQ(fixture.noticeDetails.value(0),
              QStringLiteral("Not saved: \u201cDune\u201d (reading dates, comment).\nthe disk is full"));
    // Staying open is what keeps the edits: the working copy lives in the presenter, and finishing
    // would lose the only place that holds them.
    EXPECT_EQ(fixture.coordinator->finishes, 0);
    EXPECT_EQ(presenter->updatedBook().personalComment, QStringLiteral("Kept"));
    EXPECT_EQ(presenter->dismissButtonMode(), DetailsDismissButtonMode::save);
    EXPECT_EQ(fixture.feedback->events().back().kind, FeedbackEvent::Kind::error);
    EXPECT_FALSE(fixture.library.stored(QStringLiteral("B1"))->personalComment);

    // The same presenter saves again with no edit repeated, so what reaches the store can only
    // come from the working copy kept through the failure.
    fixture.service->failUpdates = false;
    presenter->dismissAction();
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.coordinator->finishes == 1; }));
    const auto saved = fixture.library.stored(QStringLiteral("B1"));
    EXPECT_EQ(saved->personalComment, QStringLiteral("Kept"));
    EXPECT_EQ(saved->endReadingDate, testNow());
    // Still the notice from the first attempt; the successful one adds none.
    EXPECT_EQ(fixture.notices.size(), 1);
}

// Whatever was changed, the notice of a failed save (seen once the sheet has gone, or written on standard
// error when the program ends meanwhile) names the book, then what of it was not saved.
TEST(DetailsPresenter, AFailedSaveNamesTheBookAndWhatOfItWasNotSaved) {
    struct Case {
        const char* name;
        QString title;
        std::function<void(NewBookDetailsPresenter&)> change;
        // The first line of the notice only. The reason on the following line is the same for each
        // case and is checked in the test above.
        QString told;
    };
    // The cases cover a move between lists, two changes at once, and a title made only of spaces,
    // which the notice replaces with Untitled. Tags are changed before the comment, but the notice
    // names the comment first.
    const Case cases[] = {
        {"moved to the wishlist", QStringLiteral("Dune"),
         [](NewBookDetailsPresenter& presenter) { presenter.toggleWishlist(); },
         QStringLiteral("Not saved: \u201cDune\u201d (library or wishlist).")},
        {"tags and a comment", QStringLiteral("Emma"),
         [](NewBookDetailsPresenter& presenter) {
             presenter.didSelectTags({Tag(QStringLiteral("T1"), QStringLiteral("Classics"), 0)});
             presenter.personalCommentDidChange(QStringLiteral("Kept"));
         },
         QStringLiteral("Not saved: \u201cEmma\u201d (comment, tags).")},
        {"a book without a title", QStringLiteral("  "),
         [](NewBookDetailsPresenter& presenter) {
             presenter.personalCommentDidChange(QStringLiteral("Kept"));
         },
         QStringLiteral("Not saved: \u201cUntitled\u201d (comment).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresenterFixture fixture;
        const Book book = storedBook(QStringLiteral("B1"), BookState::library, c.title);
        fixture.library.addBook(book);
        auto presenter = fixture.open(book);
        c.change(*presenter);
        // Set after the change, which needs no update of the store, and before the save, which
        // does.
        fixture.service->failUpdates = true;
        presenter->dismissAction();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !fixture.notices.isEmpty(); }));
        settle();
        ASSERT_EQ(fixture.noticeDetails.size(), 1);
        // section() with 0 and 0 cuts the text at the first line break. Both sides become
        // std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(fixture.noticeDetails.first().section(u'\n', 0, 0).toStdString(), c.told.toStdString());
    }
}

// Both outcomes of the deletion go through the same steps: leave the list, ask, cancel, ask again,
// delete. The loop variable changes only what is expected of the store and of the notices.
TEST(DetailsPresenter, DeletionAsksFirstAndClosesWhateverTheAnswer) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "succeeding");
        PresenterFixture fixture;
        Book book = storedBook(QStringLiteral("B1"), BookState::library);
        fixture.library.addBook(book);
        auto presenter = fixture.open(book);
        // Takes the stored book out of its only list, which turns the dismiss button into delete;
        // dismissAction() then asks instead of saving or closing.
        presenter->toggleLibrary();
        settle();
        // The delete command of a book that left its list asks; "Cancel" leaves everything as it was.
        presenter->dismissAction();
        // The order is fixed: the harmless answer first, the destructive one second.
        ASSERT_EQ(fixture.view->alertActions.size(), 2u);
        EXPECT_EQ(fixture.view->alertActions[0].style, platform::AlertAction::Style::defaultStyle);
        EXPECT_EQ(fixture.view->alertActions[1].style, platform::AlertAction::Style::destructive);
        EXPECT_TRUE(fixture.view->choose(QStringLiteral("Cancel")));
        settle();
        EXPECT_EQ(fixture.coordinator->finishes, 0);
        // Cancelling does not put the book back into the library, so the button still deletes and
        // the question can be asked again.
        EXPECT_EQ(presenter->dismissButtonMode(), DetailsDismissButtonMode::deleteItem);

        // Set only now, since cancelling must not have reached the service at all.
        fixture.service->failDeletions = failing;
        presenter->dismissAction();
        EXPECT_TRUE(fixture.view->choose(QStringLiteral("Delete")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.coordinator->finishes == 1; }));
        // A deletion that works closes quietly. One that fails closes too, but with a notice, and
        // the book is still stored: for failing = true that means one finish, a notice and a
        // stored book.
        EXPECT_EQ(fixture.notices.isEmpty(), !failing);
        EXPECT_EQ(fixture.library.stored(QStringLiteral("B1")).has_value(), failing);
    }
}

// With a change made in them, one notice says that it was not saved; without one, they close quietly (a
// delete the user asked for elsewhere is no loss to tell).
TEST(DetailsPresenter, ABookDeletedWhileItsDetailsAreOpenClosesThemWithANoticeOnlyForUnsavedChanges) {
    // Six runs: with and without a change, for each of the three ways of deleting. The way must
    // make no difference, only the change does.
    for (const bool changed : {true, false}) {
        for (const Deletion deletion :
             {Deletion::fromAList, Deletion::byAnotherProgram, Deletion::deleteAll}) {
            SCOPED_TRACE(std::string(name(deletion)) + (changed ? ", with a change" : ", unchanged"));
            PresenterFixture fixture;
            const Book book = storedBook(QStringLiteral("B1"), BookState::library);
            fixture.library.addBook(book);
            auto presenter = fixture.open(book);
            if (changed)
                presenter->personalCommentDidChange(QStringLiteral("Unsaved"));
            // Announced, so that the deletion by another program reaches the open details too. The
            // helper does not wait for the details to react; the wait below does.
            deleteBook(fixture.library, book, deletion);
            ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.coordinator->finishes == 1; }));
            // A second notice or a second finish would come late, so the queue is given time
            // before either is counted.
            settle();
            const qsizetype notices = changed ? 1 : 0;
            EXPECT_EQ(fixture.notices.size(), notices);
            // Seen once the sheet has gone: it names the book.
            if (changed) {
                EXPECT_TRUE(fixture.noticeDetails.value(0).startsWith(
                    QStringLiteral("Not saved: \u201cDune\u201d (comment).\n")))
                    << fixture.noticeDetails.value(0).toStdString();
            }
            // The sheet is on its way out: its Save, pressed meanwhile, stores nothing.
            presenter->dismissAction();
            settle();
            // The count of updates shows that no save was even attempted, which an absent book
            // alone would not prove.
            EXPECT_EQ(fixture.service->updates, 0);
            EXPECT_FALSE(fixture.library.stored(book.id));
            // Pressing Save on the closing sheet must not finish it again, or the coordinator
            // would dismiss twice.
            EXPECT_EQ(fixture.coordinator->finishes, 1);
            EXPECT_EQ(fixture.notices.size(), notices);
        }
    }
}

// Here the save itself finds the book gone, where in the test above the details hear of it first.
// Three edits times two ways of deleting make six runs. Delete All Books has no place here:
// deleteBook() waits for it with the main queue running, so the details could learn of the
// deletion before the save begins.
TEST(DetailsPresenter, ASaveThatMeetsItsBookDeletedStoresNothingAndClosesTheDetails) {
    for (const Edit& edit : edits()) {
        for (const Deletion deletion : {Deletion::fromAList, Deletion::byAnotherProgram}) {
            SCOPED_TRACE(std::string(edit.name) + ", deleted " + name(deletion));
            PresenterFixture fixture;
            Book book = storedBook(QStringLiteral("B1"), BookState::library);
            // Set before the book is stored and opened, so that the edit starts from this status
            // and is the only difference.
            book.readStatus = edit.stored;
            fixture.library.addBook(book);
            auto presenter = fixture.open(book);
            edit.make(*presenter);
            // A precondition: in close mode dismissAction() would finish without saving, and the
            // rest of the test would prove nothing about the save.
            ASSERT_EQ(presenter->dismissButtonMode(), DetailsDismissButtonMode::save);
            // Deleted before the save reaches the store, and before the screen has heard of it.
            deleteBook(fixture.library, book, deletion, false);
            presenter->dismissAction();
            ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.coordinator->finishes == 1; }));
            settle();
            EXPECT_EQ(fixture.notices.size(), 1);
            EXPECT_FALSE(fixture.library.stored(book.id)) << "the save stored the book again";
            // Checked apart from the book, because the page edits write a record as well, and one
            // could be left behind for a book that no longer exists.
            EXPECT_TRUE(fixture.library.progress(book.id).isEmpty()) << "the save stored a reading record";
            EXPECT_EQ(fixture.coordinator->finishes, 1);
        }
    }
}

// The same method takes three routes here: page 120 changes the status and records the page, a
// change of status discards that record, and page 300 sets the status to read.
TEST(DetailsPresenter, PagesMoveTheReadStatus) {
    PresenterFixture fixture;
    Book book = storedBook(QStringLiteral("B1"), BookState::library);
    fixture.library.addBook(book);
    auto presenter = fixture.open(book);
    EXPECT_EQ(fixture.view->editor.maxValue, 300);

    // A page between the first and the last moves the book to reading, then records the page.
    presenter->currentPageDidChange(120);
    EXPECT_EQ(presenter->updatedBook().readStatus, ReadStatus::reading);
    EXPECT_EQ(fixture.view->editor.status, ReadStatus::reading);
    EXPECT_EQ(presenter->updatedChartData().pagesRead(), 120);
    EXPECT_EQ(fixture.view->editor.value, 120);
    // 120 of 300 pages is 0.4. The view keeps the fractions it was given, and the last one is the
    // one on screen.
    EXPECT_DOUBLE_EQ(fixture.view->progress.back(), 0.4);

    // A change of status starts again from the records as loaded: the page edit is gone.
    presenter->readStatusDidChange(ReadStatus::toRead);
    // The book was loaded without reading records, so going back to them gives 0 pages and not
    // 120.
    EXPECT_EQ(presenter->updatedChartData().pagesRead(), 0);

    // The last page marks the book read instead of recording the page.
    presenter->currentPageDidChange(300);
    EXPECT_EQ(presenter->updatedBook().readStatus, ReadStatus::read);
    EXPECT_EQ(fixture.view->editor.status, ReadStatus::read);
    // The full bar comes with the read status, as page 300 is not recorded.
    EXPECT_DOUBLE_EQ(fixture.view->progress.back(), 1.0);
}

TEST(DetailsPresenter, BookWithoutPageCount) {
    PresenterFixture fixture;
    Book book = storedBook(QStringLiteral("B1"), BookState::library);
    // Without a page count the largest page is 0, which makes the editor's range empty and the
    // fraction 0.
    book.pageCount.reset();
    fixture.library.addBook(book);
    auto presenter = fixture.open(book);
    EXPECT_EQ(fixture.view->pages, std::nullopt);
    EXPECT_EQ(fixture.view->editor.maxValue, 0);
    EXPECT_DOUBLE_EQ(fixture.view->progress.back(), 0);

    // Page 0 equals the page count: the book is read.
    presenter->currentPageDidChange(0);
    EXPECT_EQ(presenter->updatedBook().readStatus, ReadStatus::read);

    // Page counts of 0 or less are ignored; a real one is kept and recomputes the chart.
    for (qint64 refused : {0, -5}) {
        presenter->setPageCount(refused);
        // The refused values leave the count empty instead of storing 0, so the book goes on as
        // one whose length is unknown.
        EXPECT_FALSE(presenter->updatedBook().pageCount);
    }
    presenter->setPageCount(250);
    EXPECT_EQ(presenter->updatedBook().pageCount, 250);
    EXPECT_EQ(fixture.view->pages, QStringLiteral("250"));
    // The chart takes its maximum from the new count at once, before any save.
    EXPECT_EQ(presenter->updatedChartData().maxPages(), 250);
    EXPECT_EQ(fixture.mode(), DetailsDismissButtonMode::save);
}

// A maximum of 0 gives 0 even for 10 pages read, so there is no division by zero. Outside the
// range the result is cut off: 150 of 100 gives 1 and -5 of 100 gives 0.
TEST(DetailsPresenter, ReadFractionIsAlwaysBetweenZeroAndOne) {
    struct Case {
        qint64 read;
        qint64 max;
        double fraction;
    };
    for (const Case& test :
         std::vector<Case>{{0, 0, 0}, {10, 0, 0}, {50, 100, 0.5}, {150, 100, 1}, {-5, 100, 0}}) {
        SCOPED_TRACE(testing::Message() << test.read << "/" << test.max);
        // The function is static and needs nothing but the chart data, so no fixture, store or
        // screen is set up.
        EXPECT_DOUBLE_EQ(NewBookDetailsPresenter::readFraction(ChartData(test.read, test.max, {}, {})),
                         test.fraction);
    }
}

TEST(DetailsPresenter, ChartThatCannotBeLoadedGivesTheErrorFeedback) {
    PresenterFixture fixture;
    // Must be set before the view is attached, since that is when the chart is asked for.
    fixture.service->failCharts = true;
    Book book = storedBook(QStringLiteral("B1"), BookState::library);
    book.readStatus = ReadStatus::reading;
    auto presenter = std::make_shared<NewBookDetailsPresenter>(
        book, true, fixture.service, fixture.review, fixture.feedback, fixture.coordinator,
        fixture.library.calendar, fixture.library.defaults.get());
    presenter->attach(fixture.view);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fixture.feedback->events().isEmpty(); }));
    EXPECT_EQ(fixture.feedback->events().back().kind, FeedbackEvent::Kind::error);
    // A failed chart does not reach the editor, and the presenter's own data stays empty: its
    // maximum is 0 although the book has 300 pages.
    EXPECT_EQ(fixture.view->editor.chartReloads, 0);
    EXPECT_EQ(presenter->chartData().maxPages(), 0);
}

TEST(DetailsPresenter, FillsTheScreen) {
    PresenterFixture fixture;
    Book book = storedBook(QStringLiteral("B1"), BookState::library);
    book.language = QStringLiteral("en");
    // Half past midnight UTC is still the evening of 31 July in zones west of it, but the year is
    // 1965 in every zone, so the expected text does not depend on where the test runs.
    book.releaseDate = QDateTime(QDate(1965, 8, 1), QTime(0, 30), QTimeZone::utc());
    book.averageRating = 4.5;
    book.authorList = {Author(QStringLiteral("a1"), QStringLiteral("Frank"), QStringLiteral("Herbert"))};
    book.tagList = someTags();
    book.startReadingDate = march(2);
    fixture.library.addBook(book);
    auto presenter = fixture.open(book);
    EXPECT_EQ(fixture.view->title, QStringLiteral("Dune"));
    EXPECT_EQ(fixture.view->authors, QStringLiteral("Frank Herbert"));
    // The stored code is lower case; the screen shows it in capitals.
    EXPECT_EQ(fixture.view->language, QStringLiteral("EN"));
    EXPECT_EQ(fixture.view->year, QStringLiteral("1965"));
    EXPECT_EQ(fixture.view->pages, QStringLiteral("300"));
    EXPECT_DOUBLE_EQ(fixture.view->rating, 4.5);
    EXPECT_EQ(fixture.view->tags.size(), 2);
    EXPECT_EQ(fixture.view->editor.startDate, march(2));
    // The cover: the generated placeholder for a book without a picture.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.view->image.has_value(); }));
    // Two levels of optional: the outer one says that the view was told about the cover, the inner
    // one whether there was a picture to show. Waiting on the outer one alone would also accept an
    // answer without a picture.
    ASSERT_TRUE(fixture.view->image->has_value());
    EXPECT_FALSE((*fixture.view->image)->isNull());
}

TEST(DetailsPresenter, TagsSeriesAndOtherBooks) {
    PresenterFixture fixture;
    const Series dune(QStringLiteral("s1"), QStringLiteral("Dune Chronicles"));
    for (const char* title : {"Dune Messiah", "Children of Dune"}) {
        // The identifier is the title without its spaces, so Dune Messiah is stored as
        // DuneMessiah, the identifier looked up near the end of the test.
        Book other(QString::fromLatin1(title).remove(QLatin1Char(' ')), nullptr);
        other.title = QString::fromLatin1(title);
        other.state = BookState::library;
        other.series = dune;
        fixture.library.addBook(other);
    }
    Book book = storedBook(QStringLiteral("B1"), BookState::library);
    fixture.library.addBook(book);
    auto presenter = fixture.open(book);
    EXPECT_FALSE(fixture.view->series);

    presenter->showTags();
    EXPECT_EQ(fixture.coordinator->calls.last(), QStringLiteral("tags"));
    EXPECT_TRUE(fixture.coordinator->tagsGiven.isEmpty());
    // The coordinator holds the delegate weakly, so lock() succeeds only while the presenter is
    // alive. The test answers through it as the tag flow would.
    ASSERT_TRUE(fixture.coordinator->tagDelegate.lock());
    fixture.coordinator->tagDelegate.lock()->didSelectTags(someTags());
    EXPECT_EQ(fixture.view->tags, someTags());
    EXPECT_EQ(fixture.mode(), DetailsDismissButtonMode::save);

    presenter->showSeries();
    EXPECT_EQ(fixture.coordinator->calls.last(), QStringLiteral("series"));
    ASSERT_TRUE(fixture.coordinator->seriesDelegate.lock());
    // The books of a series are looked up in the store, so the view hears of them later.
    // Remembering the count of calls lets the wait tell the new answer from those given on
    // opening.
    const int calls = fixture.view->seriesCalls;
    fixture.coordinator->seriesDelegate.lock()->didSelectSeries(dune);
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.view->seriesCalls > calls; }));
    EXPECT_EQ(fixture.view->series, dune);
    // The two stored above. The open book is stored without a series, since its new one is still
    // an edit.
    EXPECT_EQ(fixture.view->seriesBooks.size(), 2);

    // No series: the strip is emptied.
    fixture.coordinator->seriesDelegate.lock()->didSelectSeries(std::nullopt);
    // One more than in the wait before, because choosing the series has already used up the first
    // call.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.view->seriesCalls > calls + 1; }));
    EXPECT_FALSE(fixture.view->series);
    EXPECT_TRUE(fixture.view->seriesBooks.isEmpty());

    presenter->showSeriesBook(*fixture.library.stored(QStringLiteral("DuneMessiah")));
    ASSERT_TRUE(fixture.coordinator->bookShown);
    EXPECT_EQ(fixture.coordinator->bookShown->title, QStringLiteral("Dune Messiah"));
    // Each hand-off is a tap.
    EXPECT_EQ(fixture.feedback->events().size(), 3);
}

TEST(DetailsPresenter, QuotesComeBackFromTheEditor) {
    PresenterFixture fixture;
    Book book = storedBook(QStringLiteral("B1"), BookState::library);
    book.quoteList = {QStringLiteral("One"), QStringLiteral("Two")};
    fixture.library.addBook(book);
    auto presenter = fixture.open(book);
    // The book keeps its quotes as plain texts; the presenter turns them into Quote objects with
    // identifiers, which the editing below relies on.
    ASSERT_EQ(presenter->allQuotes().size(), 2);

    presenter->addQuote();
    // The outer optional is set once the coordinator has been called. The inner one is empty for a
    // new quote and holds the quote when an existing one is edited.
    ASSERT_TRUE(fixture.coordinator->quoteGiven);
    EXPECT_FALSE(fixture.coordinator->quoteGiven->has_value());
    // No quote has the identifier q3 yet, so it is appended. The second save with the same
    // identifier replaces the text in place, and the list stays at three.
    presenter->didSaveQuote(Quote(QStringLiteral("q3"), QStringLiteral("Three")));
    EXPECT_EQ(presenter->updatedBook().quoteList, (QList<QString>{"One", "Two", "Three"}));
    presenter->didSaveQuote(Quote(QStringLiteral("q3"), QStringLiteral("Three, changed")));
    EXPECT_EQ(presenter->updatedBook().quoteList, (QList<QString>{"One", "Two", "Three, changed"}));
    // Two so far, one for each quote saved.
    EXPECT_EQ(fixture.view->expansions, 2);

    // An edited quote belongs to the working copy.
    presenter->personalCommentDidChange(QStringLiteral("edit"));
    presenter->editQuote(presenter->allQuotes().first());
    ASSERT_TRUE(fixture.coordinator->quoteGiven && fixture.coordinator->quoteGiven->has_value());
    // The quote handed to the editor carries the book with its unsaved comment, not the book as it
    // was opened.
    EXPECT_EQ((*fixture.coordinator->quoteGiven)->associatedBook()->personalComment, QStringLiteral("edit"));

    // Saved empty, a quote goes; every quote with the identifier goes.
    presenter->didSaveQuote(Quote(presenter->allQuotes().first().id(), QString()));
    EXPECT_EQ(presenter->updatedBook().quoteList, (QList<QString>{"Two", "Three, changed"}));
    // q3 changes its text and q4 is added, so the list is Two, Twin, Twin. Deleting q4 leaves one
    // Twin: quotes are matched by identifier, since matching by text would remove both.
    presenter->didSaveQuote(Quote(QStringLiteral("q3"), QStringLiteral("Twin")));
    presenter->didSaveQuote(Quote(QStringLiteral("q4"), QStringLiteral("Twin")));
    presenter->didDeleteQuote(Quote(QStringLiteral("q4"), QStringLiteral("Twin")));
    EXPECT_EQ(presenter->updatedBook().quoteList, (QList<QString>{"Two", "Twin"}));
    EXPECT_EQ(fixture.view->quotes.size(), 2);
}

TEST(DetailsPresenter, LendingAndTakingBack) {
    PresenterFixture fixture;
    Book book = storedBook(QStringLiteral("B1"), BookState::library);
    fixture.library.addBook(book);
    auto presenter = fixture.open(book);
    EXPECT_EQ(fixture.view->loan, std::nullopt);

    // The same button works both ways. For a book that is not lent it opens the choice of a
    // contact and changes nothing yet; for a lent one it takes the book back at once, without
    // asking.
    presenter->toggleLoan();
    EXPECT_EQ(fixture.coordinator->calls.last(), QStringLiteral("lend"));
    ASSERT_TRUE(fixture.coordinator->contactDelegate.lock());
    fixture.coordinator->contactDelegate.lock()->didSelectContact(
        Contact(QStringLiteral("c1"), QStringLiteral("Ada"), std::nullopt, 0));
    // A contact without a last name leaves no trailing space. The date on the second line is
    // testNow().
    EXPECT_EQ(fixture.view->loan, QStringLiteral("Ada\nMarch 15, 2024"));
    EXPECT_EQ(fixture.mode(), DetailsDismissButtonMode::save);

    presenter->toggleLoan();
    EXPECT_FALSE(presenter->updatedBook().loaned);
    EXPECT_FALSE(presenter->updatedBook().loanedDate);
    EXPECT_EQ(fixture.view->loan, std::nullopt);
    // Contact and date are both cleared, so the working copy equals the opened book again and
    // there is nothing to save. A date left behind would keep the button on save.
    EXPECT_EQ(fixture.mode(), DetailsDismissButtonMode::close);

    // A book lent without a date shows the name alone.
    Book lent = storedBook(QStringLiteral("B2"), BookState::library);
    lent.loaned = Contact(QStringLiteral("c2"), QStringLiteral("Grace"), QStringLiteral("Hopper"), 0);
    PresenterFixture other;
    // The presenter is not kept, as only the text already given to the view is compared.
    other.open(lent);
    EXPECT_EQ(other.view->loan, QStringLiteral("Grace Hopper"));
}

// The form saves by itself, so its result becomes the new starting point. Replacing only the
// working copy would leave the button on save for changes already made.
TEST(DetailsPresenter, TheFormReplacesBothCopies) {
    PresenterFixture fixture;
    Book book = storedBook(QStringLiteral("B1"), BookState::library);
    fixture.library.addBook(book);
    auto presenter = fixture.open(book);
    presenter->personalCommentDidChange(QStringLiteral("unsaved"));
    presenter->edit();
    ASSERT_TRUE(fixture.coordinator->editedBook);
    // The form is opened on the working copy, so edits not yet saved are carried into it.
    EXPECT_EQ(fixture.coordinator->editedBook->personalComment, QStringLiteral("unsaved"));

    // Built from the book as first stored, without the unsaved comment. After didUpdateBook() both
    // copies equal this one, so the comment is gone from the working copy too.
    Book saved = book;
    saved.title = QStringLiteral("Dune (revised)");
    saved.quoteList = {QStringLiteral("A quote")};
    saved.goodreadsUrlString = QStringLiteral("https://www.goodreads.com/book/show/1");
    presenter->didUpdateBook(saved);
    EXPECT_EQ(presenter->book(), saved);
    EXPECT_EQ(presenter->updatedBook(), saved);
    EXPECT_EQ(fixture.view->title, QStringLiteral("Dune (revised)"));
    // The quotes are rebuilt from the new book, which has one where the old had none.
    EXPECT_EQ(presenter->allQuotes().size(), 1);
    EXPECT_EQ(fixture.view->goodreadsHidden, false);
    settle();
    EXPECT_EQ(fixture.mode(), DetailsDismissButtonMode::close);
    // The links follow the book as the form saved it.
    presenter->openGoodreads();
    ASSERT_EQ(fixture.coordinator->opened.size(), 1u);
    EXPECT_EQ(fixture.coordinator->opened[0], QUrl(QStringLiteral("https://www.goodreads.com/book/show/1")));
}

TEST(DetailsPresenter, LinkButtonsWithoutAnAddressAreHidden) {
    struct Case {
        std::optional<QString> title;
        std::optional<QString> google;
        std::optional<QString> goodreads;
        bool amazonHidden;
        bool googleHidden;
        bool goodreadsHidden;
    };
    // The Amazon button depends on the title alone, the other two each on an address kept in the
    // book. The cases open 1, 3 and 2 links.
    const std::vector<Case> cases = {
        {QStringLiteral("Dune"), std::nullopt, std::nullopt, false, true, true},
        {QStringLiteral("Dune"), QStringLiteral("https://books.google.com/books?id=B1"),
         QStringLiteral("https://www.goodreads.com/book/show/234225"), false, false, false},
        {std::nullopt, QStringLiteral("https://books.google.com/books?id=B1"), std::nullopt, true, false,
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title.value_or(QStringLiteral("no title")).toStdString());
        PresenterFixture fixture;
        Book book = storedBook(QStringLiteral("B1"), BookState::none);
        book.title = test.title;
        book.googleBookUrlString = test.google;
        book.goodreadsUrlString = test.goodreads;
        auto presenter = fixture.open(book);
        EXPECT_EQ(fixture.view->amazonHidden, test.amazonHidden);
        EXPECT_EQ(fixture.view->googleHidden, test.googleHidden);
        EXPECT_EQ(fixture.view->goodreadsHidden, test.goodreadsHidden);
        // A tap without an address does nothing; with one it opens it.
        presenter->openAmazon();
        presenter->openGoogleBooks();
        presenter->openGoodreads();
        // Each button that is not hidden counts as one. The sum over the three taps shows that a
        // hidden button opens nothing, even when its action is called.
        const size_t expected =
            size_t(!test.amazonHidden) + size_t(!test.googleHidden) + size_t(!test.goodreadsHidden);
        EXPECT_EQ(fixture.coordinator->opened.size(), expected);
    }
}

TEST(DetailsPresenter, ShareText) {
    struct Case {
        std::optional<QString> title;
        bool authors;
        std::optional<QString> publisher;
        std::optional<QString> text;
    };
    const QString sent = QStringLiteral("\n\nSent with Shelvara");
    // Title, authors and publisher stand on lines of their own, and an absent part leaves no empty
    // line. Without a title nothing is shared, even when the authors and the publisher are known.
    const std::vector<Case> cases = {
        {QStringLiteral("Dune"), true, QStringLiteral("Chilton"),
         QStringLiteral("Dune\nFrank Herbert\nChilton") + sent},
        {QStringLiteral("Dune"), false, std::nullopt, QStringLiteral("Dune") + sent},
        {QStringLiteral("Dune"), false, QStringLiteral("Chilton"), QStringLiteral("Dune\nChilton") + sent},
        {std::nullopt, true, QStringLiteral("Chilton"), std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text.value_or(QStringLiteral("nothing")).toStdString());
        PresenterFixture fixture;
        Book book = storedBook(QStringLiteral("B1"), BookState::none);
        book.title = test.title;
        if (test.authors)
            book.authorList = {
                Author(QStringLiteral("a1"), QStringLiteral("Frank"), QStringLiteral("Herbert"))};
        book.publisher = test.publisher;
        auto presenter = fixture.open(book);
        presenter->share();
        // Needed for the case without a title as well: checking straight away would pass even if a
        // share were still on its way.
        settle();
        if (!test.text) {
            EXPECT_TRUE(fixture.view->shares.empty());
            continue;
        }
        ASSERT_EQ(fixture.view->shares.size(), 1u);
        EXPECT_EQ(fixture.view->shares[0].text, *test.text);
        // Without a cover of its own the text goes alone.
        EXPECT_FALSE(fixture.view->shares[0].image);
    }

    // A found book with a picture of its own, outside the table because here the picture has to be
    // waited for and goes along with the text.
    PresenterFixture fixture;
    Book book = storedBook(QStringLiteral("B1"), BookState::none);
    book.setImage(coverImage(Qt::darkBlue, QStringLiteral("Dune")));
    auto presenter = fixture.open(book);
    presenter->share();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fixture.view->shares.empty(); }));
    EXPECT_TRUE(fixture.view->shares[0].image);
}

// Leaves the screen while the answers to its first requests are still outstanding, then lets them
// arrive and checks that the view hears of none.
TEST(DetailsPresenter, AnswersAfterTheScreenLeftAreDropped) {
    PresenterFixture fixture;
    Book book = storedBook(QStringLiteral("B1"), BookState::library);
    fixture.library.addBook(book);
    // Built by hand so that the test decides when the view is attached and can detach it again
    // before the queue has run.
    auto presenter = std::make_shared<NewBookDetailsPresenter>(
        book, true, fixture.service, fixture.review, fixture.feedback, fixture.coordinator,
        fixture.library.calendar, fixture.library.defaults.get());
    presenter->attach(fixture.view);
    presenter->detachView();
    // Remembered rather than taken as zero, because attaching may already have reloaded the chart;
    // only reloads after the detaching would be wrong.
    const int reloads = fixture.view->editor.chartReloads;
    settle();
    EXPECT_EQ(fixture.view->editor.chartReloads, reloads);
    EXPECT_EQ(fixture.view->seriesCalls, 0);
    presenter->share(); // no screen: nothing happens
    EXPECT_TRUE(fixture.view->shares.empty());
}

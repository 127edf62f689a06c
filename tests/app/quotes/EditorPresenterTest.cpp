// The quote editor's presenter with a stand-in screen and flow: the Save / Close button, trimming on save,
// what delete and share report, the book picker's choice and recognised text; and the book picker of a
// quote on a real library.

#include "QuotesFixture.h"
#include "app/quotes/InsertQuoteBookListSelectPresenter.h"
#include "app/quotes/InsertQuotePresenter.h"
#include "app/quotes/ShareQuotePresenter.h"
#include "platform/core/Localized.h"

#include <functional>
#include <gtest/gtest.h>

using namespace quotestest;

namespace {

// Records what the editor hands to its flow.
class RecordingEditorDelegate : public InsertQuotePresenterDelegate {
public:
    // Kept as a list in order, so comparing it whole also fails on a repeated or an extra report.
    QStringList calls;
    // The last quote handed over. It stays empty until something is reported, so tests compare the
    // calls before they look inside.
    std::optional<Quote> quote;
    void didSave(const Quote& saved) override {
        calls << QStringLiteral("save");
        quote = saved;
    }
    void didDelete(const Quote& deleted) override {
        calls << QStringLiteral("delete");
        quote = deleted;
    }
};

class Editor {
public:
    explicit Editor(Quote quote)
        : presenter(std::make_shared<InsertQuotePresenter>(std::move(quote), nullptr, feedback, flow)) {
        presenter->setDelegate(delegate);
        // Attaching fills the view with the quote, its book and the button, so a test can read
        // them as soon as the editor is constructed.
        presenter->attach(view);
    }

    std::shared_ptr<HapticFeedbackService> feedback = std::make_shared<HapticFeedbackService>(true);
    std::shared_ptr<FakeQuoting> flow = std::make_shared<FakeQuoting>();
    std::shared_ptr<RecordingEditorDelegate> delegate = std::make_shared<RecordingEditorDelegate>();
    std::shared_ptr<FakeInsertBubbleView> view = std::make_shared<FakeInsertBubbleView>();
    // Has to stay below the feedback and the flow: members are initialised in the order of
    // declaration, and the constructor passes both of them to the presenter.
    std::shared_ptr<InsertQuotePresenter> presenter;
};

// Builds a new book on each call, so a test that chooses "the book it had" passes an equal book,
// not the same object.
Book dune() {
    return makeBook({"dune", QStringLiteral("Dune"), {"Fear is the mind-killer."}, {"Frank Herbert"}});
}

} // namespace

TEST(QuoteEditor, OpensWithTheQuoteItsBookAndTheCloseButton) {
    Editor fresh(Quote(QStringLiteral("new"), QString()));
    EXPECT_EQ(fresh.view->text, QString());
    EXPECT_EQ(fresh.view->focusRequests, 1) << "a new quote is typed at once";
    // The outer optional says whether the view was told about a book at all, the inner one whether
    // there is one. Expected here is a filled outer one around an empty inner one: the view was
    // told that there is no book.
    EXPECT_EQ(fresh.view->book, std::optional<std::optional<Book>>(std::optional<Book>()));
    EXPECT_EQ(fresh.view->title, platform::Localized::string(QStringLiteral("Quote")));
    EXPECT_TRUE(fresh.view->bubbleColor.has_value());
    EXPECT_EQ(fresh.view->saveButton, QStringLiteral("Close"));
    EXPECT_TRUE(fresh.view->saveEnabled);

    Editor existing(Quote(QStringLiteral("q"), QStringLiteral("Fear is the mind-killer."), dune()));
    EXPECT_EQ(existing.view->focusRequests, 0);
    // Both levels are checked before the next line dereferences twice.
    ASSERT_TRUE(existing.view->book && *existing.view->book);
    EXPECT_EQ((*existing.view->book)->id, QStringLiteral("dune"));
}

// Each case opens a quote with the text "Opened", edits it and reads the button. The label depends
// on whether the quote now differs from the opened one, not on whether an edit took place; a
// changed quote can be saved only if it has a book.
TEST(QuoteEditor, TheLeftButtonFollowsTheEdits) {
    struct Case {
        const char* name;
        std::optional<Book> openedBook;
        std::function<void(InsertQuotePresenter&)> edit;
        const char* button;
        bool enabled;
    };
    const Book other = makeBook({"other", QStringLiteral("Other"), {}});
    const std::vector<Case> cases = {
        {"typing into a quote without a book", std::nullopt,
         [](auto& p) { p.textDidChange(QStringLiteral("Words")); }, "Save", false},
        {"then choosing a book", std::nullopt,
         [&](auto& p) {
             // The text alone leaves Save disabled, as in the case before; choosing the book is
             // what enables it.
             p.textDidChange(QStringLiteral("Words"));
             p.didSelect(other);
         },
         "Save", true},
        {"typing and deleting back to the opened text", dune(),
         [](auto& p) {
             // The first change makes the quote differ from the opened one, the second makes them
             // equal again, so the button has to return to Close.
             p.textDidChange(QStringLiteral("Opened!"));
             p.textDidChange(QStringLiteral("Opened"));
         },
         "Close", true},
        {"choosing the book it had", dune(), [](auto& p) { p.didSelect(dune()); }, "Close", true},
        {"choosing another book", dune(), [&](auto& p) { p.didSelect(other); }, "Save", true},
        {"recognised text equal to the opened text", dune(),
         [](auto& p) { p.didRecognizeText(QStringLiteral("Opened")); }, "Close", true},
        {"recognised text replacing the whole text", dune(),
         [](auto& p) {
             p.textDidChange(QStringLiteral("Opened and more"));
             p.didRecognizeText(QStringLiteral("Read from a page"));
         },
         "Save", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Editor editor(Quote(QStringLiteral("q"), QStringLiteral("Opened"), test.openedBook));
        test.edit(*editor.presenter);
        EXPECT_EQ(editor.view->saveButton, QString::fromUtf8(test.button));
        EXPECT_EQ(editor.view->saveEnabled, test.enabled);
    }
}

// Saving trims white space at both ends and reports only a quote that differs from the opened one,
// but it ends the flow in all three cases. Text of nothing but white space becomes empty, which
// still differs from "Opened" and so is reported as an empty quote.
TEST(QuoteEditor, SavingReportsTheTrimmedQuoteOnceAndEndsTheFlow) {
    struct Case {
        const char* typed;
        // An empty string and no value mean different things here: the first expects a report with
        // empty text, the second expects no report.
        std::optional<QString> reported; // none: nothing reported
    };
    for (const Case& test : std::vector<Case>{{"  Leading and trailing \n", QStringLiteral("Leading and trailing")},
                                              {" \n\t ", QString()},
                                              {"Opened", std::nullopt}}) {
        SCOPED_TRACE(test.typed);
        Editor editor(Quote(QStringLiteral("q"), QStringLiteral("Opened"), dune()));
        editor.presenter->textDidChange(QString::fromUtf8(test.typed));
        editor.presenter->save();
        EXPECT_EQ(editor.flow->calls, QStringList{"finish"});
        if (!test.reported) {
            // Without a change there is neither a report nor haptic feedback; only the flow ends.
            EXPECT_TRUE(editor.delegate->calls.isEmpty());
            EXPECT_TRUE(editor.feedback->events().isEmpty());
            continue;
        }
        EXPECT_EQ(editor.delegate->calls, QStringList{"save"});
        EXPECT_EQ(editor.delegate->quote->text(), *test.reported);
        // The saved quote keeps the identifier it was opened with, so whoever receives it can tell
        // which quote was edited.
        EXPECT_EQ(editor.delegate->quote->id(), QStringLiteral("q"));
        EXPECT_EQ(editor.feedback->events().size(), 1);
    }
}

TEST(QuoteEditor, AChangedQuoteWithoutABookIsNeverSaved) {
    Editor editor(Quote(QStringLiteral("q"), QString()));
    editor.presenter->textDidChange(QStringLiteral("No book yet"));
    editor.presenter->save(); // a key press on the disabled button
    EXPECT_TRUE(editor.delegate->calls.isEmpty());
    // An unchanged quote would end the flow here; a changed one without a book must not, or the
    // typed text would be lost.
    EXPECT_TRUE(editor.flow->calls.isEmpty()) << "the editor stays open";
}

TEST(QuoteEditor, DeletingReportsTheEditedQuoteAsItStands) {
    Editor editor(Quote(QStringLiteral("q"), QStringLiteral("Opened"), dune()));
    const Book other = makeBook({"other", QStringLiteral("Other"), {}});
    // The spaces are there on purpose: deleting passes the text on untrimmed, unlike saving.
    editor.presenter->textDidChange(QStringLiteral(" Edited "));
    editor.presenter->didSelect(other);
    editor.presenter->deleteQuote();
    EXPECT_EQ(editor.delegate->calls, QStringList{"delete"});
    EXPECT_EQ(editor.delegate->quote->text(), QStringLiteral(" Edited "));
    EXPECT_EQ(editor.delegate->quote->associatedBook()->id, QStringLiteral("other"));
    EXPECT_EQ(editor.flow->calls, QStringList{"finish"});

    // A new quote never saved is reported too: the opener decides it deletes nothing.
    Editor fresh(Quote(QStringLiteral("new"), QString()));
    fresh.presenter->deleteQuote();
    EXPECT_EQ(fresh.delegate->calls, QStringList{"delete"});
}

TEST(QuoteEditor, SharingRecognitionAndTheBookPickerGoThroughTheFlow) {
    Editor editor(Quote(QStringLiteral("q"), QStringLiteral("Opened"), dune()));
    editor.presenter->textDidChange(QStringLiteral("  Unsaved "));
    editor.presenter->share();
    editor.presenter->recognizeText();
    editor.presenter->selectBook();
    EXPECT_EQ(editor.flow->calls, (QStringList{"share", "recognize", "books"}));
    EXPECT_EQ(editor.flow->shared->text(), QStringLiteral("  Unsaved ")) << "the card shows the current text";
    // The flow holds its delegates weakly, so they are locked first. The editor's presenter itself
    // must be the receiver, as the recognised text and the chosen book come back to it.
    EXPECT_EQ(editor.flow->recognitionDelegate.lock().get(),
              static_cast<ImageRecognizingCoordinatorDelegate*>(editor.presenter.get()));
    EXPECT_EQ(editor.flow->bookDelegate.lock().get(),
              static_cast<InsertQuoteBookListSelectPresenterDelegate*>(editor.presenter.get()));
    // Plays the part of the flow returning a result. The text must reach both the screen and the
    // quote being edited, replacing the unsaved text in full.
    editor.presenter->didRecognizeText(QStringLiteral("Recognised"));
    EXPECT_EQ(editor.view->text, QStringLiteral("Recognised"));
    EXPECT_EQ(editor.presenter->newQuote().text(), QStringLiteral("Recognised"));
}

TEST(QuoteCard, ShowsTheQuoteItWasGivenAndSharesOnlyAPicture) {
    class View : public ShareQuoteViewProtocol {
    public:
        std::optional<Quote> quote;
        int sheets = 0;
        void showQuote(const Quote& shown) override { quote = shown; }
        void showShareSheet(const QImage&) override { ++sheets; }
        void tearDown() override {}
    };
    auto view = std::make_shared<View>();
    // The flow is an empty weak pointer, so showing the quote and offering the share sheet must
    // both work without one.
    ShareQuotePresenter presenter(std::weak_ptr<Quoting>(), Quote(QStringLiteral("q"), QStringLiteral(" text ")));
    presenter.attach(view);
    EXPECT_EQ(view->quote->text(), QStringLiteral(" text "));
    presenter.share(QImage());
    EXPECT_EQ(view->sheets, 0) << "no picture, no sheet";
    // The pixels are left uninitialised; it matters only that the image has a size and so is not
    // null.
    QImage card(10, 10, QImage::Format_ARGB32);
    presenter.share(card);
    EXPECT_EQ(view->sheets, 1);
}

// The book picker of a quote ---------------------------------------------------------------------------------

namespace {

class RecordingBookChoice : public InsertQuoteBookListSelectPresenterDelegate {
public:
    std::vector<Book> chosen;
    void didSelect(const Book& book) override { chosen.push_back(book); }
};

} // namespace

// The book with state none is left out and the one without a title comes first, as an empty row
// title. Ignoring case puts "alpha" before "Beta"; a plain comparison of characters would put the
// capital B first.
TEST(QuoteBookPicker, ListsLibraryAndWishlistBooksByTitleIgnoringCase) {
    QuoteLibrary library;
    library.addBooks({{"b", QStringLiteral("Beta"), {}},
                      {"a", QStringLiteral("alpha"), {}},
                      {"w", QStringLiteral("Wanted"), {}, {}, BookState::wishlist},
                      {"n", QStringLiteral("Nowhere"), {}, {}, BookState::none},
                      {"u", std::nullopt, {}}});
    auto flow = std::make_shared<FakeQuoting>();
    auto choice = std::make_shared<RecordingBookChoice>();
    auto view = std::make_shared<FakeSelectableListView>();
    auto presenter = std::make_shared<InsertQuoteBookListSelectPresenter>(
        library.factory->localBookRepository(), library.factory->filterService(), library.factory->feedbackService(),
        flow, choice);
    presenter->attach(view);
    // The books load asynchronously. The reloads are counted from here: one for opening, a second
    // for the search, a third for cancelling it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->reloads.empty(); }));
    EXPECT_EQ(view->title, platform::Localized::string(QStringLiteral("Select")));
    EXPECT_EQ(view->multiple, false);
    EXPECT_EQ(view->searchable, true);
    EXPECT_EQ(view->rowTitles(), (QStringList{"", "alpha", "Beta", "Wanted"}));
    EXPECT_FALSE(presenter->isSelected(*view->row("a")));
    EXPECT_EQ(presenter->keyActions(), (std::vector<KeyAction>{KeyAction::dismiss, KeyAction::search}));

    presenter->search(QStringLiteral("WANT"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->reloads.size() == 2; }));
    EXPECT_EQ(view->rowTitles(), QStringList{"Wanted"});
    presenter->search(QStringLiteral("want"));
    // A reload that must not happen gives nothing to wait for, so pending work is given time to
    // finish before the count is checked.
    library.settle();
    EXPECT_EQ(view->reloads.size(), 2u) << "the same search again does not reload";
    presenter->cancelSearch();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->reloads.size() == 3; }));
    EXPECT_EQ(view->rowTitles().size(), 4);

    presenter->didSelect(*view->row("b"));
    ASSERT_EQ(choice->chosen.size(), 1u);
    EXPECT_EQ(choice->chosen.front().id, QStringLiteral("b"));
    EXPECT_EQ(flow->calls, QStringList{"dismissBooks"});
    // An item that stands for none of the listed books is ignored: nothing is chosen, and the
    // picker is not closed either, as the final list of flow calls shows.
    presenter->didSelect(SelectableItem{QStringLiteral("x"), QStringLiteral("not a book"), {}, {}, {}});
    EXPECT_EQ(choice->chosen.size(), 1u);
    presenter->dismiss();
    EXPECT_EQ(flow->calls, (QStringList{"dismissBooks", "dismissBooks"}));
}

TEST(QuoteBookPicker, AFailedLoadGivesTheErrorFeedbackAndClosesThePicker) {
    auto feedback = std::make_shared<HapticFeedbackService>(true);
    auto flow = std::make_shared<FakeQuoting>();
    auto view = std::make_shared<FakeSelectableListView>();
    auto presenter = std::make_shared<InsertQuoteBookListSelectPresenter>(
        std::make_shared<FailingBookRepository>(), std::make_shared<FilterService>(), feedback, flow,
        std::weak_ptr<InsertQuoteBookListSelectPresenterDelegate>());
    presenter->attach(view);
    // Closing the picker is the signal waited for; the error feedback must have been given by
    // then, since it is checked without another wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !flow->calls.isEmpty(); }));
    EXPECT_EQ(flow->calls, QStringList{"dismissBooks"});
    ASSERT_EQ(feedback->events().size(), 1);
    EXPECT_EQ(feedback->events().front().kind, FeedbackEvent::Kind::error);
    // The screen never gets a list, not even an empty one that could be taken for a library
    // without books.
    EXPECT_TRUE(view->reloads.empty());
}

// The quote flows in a window: the Quotes tab and the quote editor flow over it (save, close, closing the
// sheet, the book picker, the quote card, text recognition and its text), a quote added from a book's details that shows
// on the Quotes tab and is saved as a picture, and a quote written in the book form.

#include "QuotesFixture.h"
#include "app/details/DetailCoordinator.h"
#include "app/details/DetailsViewController.h"
#include "app/details/NewBookDetailsPresenter.h"
#include "app/insert/BookInsertViewController.h"
#include "app/insert/InsertCoordinator.h"
#include "app/insert/capture/ImageRecognizingCoordinator.h"
#include "app/insert/capture/ImageRecognizingViewController.h"
#include "app/quotes/InsertBubbleViewController.h"
#include "app/quotes/QuoteCardView.h"
#include "app/quotes/QuoteCoordinator.h"
#include "app/quotes/QuoteListCoordinator.h"
#include "app/quotes/QuoteListViewController.h"
#include "app/quotes/ShareQuoteViewController.h"
#include "app/shell/PickListTyping.h"
#include "app/shell/books/SelectableBookListViewController.h"
#include "app/shell/controls/Animations.h"
#include "app/shell/controls/BubbleListView.h"
#include "app/shell/controls/PrimaryButton.h"
#include "app/shell/window/MainNavigationController.h"
#include "platform/core/Localized.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quotestest;

namespace {

// Runs the Quotes tab's coordinator over a small library inside a window. The tests act through
// taps, clicks and bar button triggers, let the work finish with library.settle() or a wait, and
// then read the coordinators, the screens and the stored quotes. Flows show up as child
// coordinators, so an empty childCoordinators() is how a test knows that a flow ended.
class QuoteFlows : public ::testing::Test {
protected:
    void SetUp() override {
        // The switch is static and outlives the test, so TearDown turns animations on again.
        Animations::setEnabled(false);
        // Other tests build on these books. Dune's two quotes give cards to tap, while Emma has
        // none, so whatever a test stores there is the book's whole list. The book picker is also
        // expected to show exactly two rows.
        library.addBooks({{"dune", QStringLiteral("Dune"), {"Fear is the mind-killer.", "Walk without rhythm."},
                           {"Frank Herbert"}},
                          {"emma", QStringLiteral("Emma"), {}, {"Jane Austen"}}});
        tab->start();
        window.setRootViewController(tab->navigationController());
        window.resize(1000, 800);
        window.show();
        // The list loads after the window shows, and tapQuote would find no card before that. A
        // failure here keeps the test body from running, but TearDown still runs.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !screen()->lastLoadedItems().isEmpty(); }));
    }
    void TearDown() override {
        // Some tests leave the editor open, and a failed assertion can leave any flow behind. The
        // loop takes the front child afresh on each pass and ends because childDidFinish removes
        // it.
        while (!tab->childCoordinators().empty())
            tab->childDidFinish(tab->childCoordinators().front());
        window.hide();
        // Work still pending ends here, while the tab, the window and the library all exist.
        library.settle();
        Animations::setEnabled(true);
    }

    std::shared_ptr<QuoteListViewController> screen() const { return tab->rootScreen(); }
    // The editor flow the tab runs (none when it runs none).
    std::shared_ptr<QuoteCoordinator> editorFlow() const {
        // Looks at the first child only and gives null when that child is another kind of flow.
        // Tests therefore assert the result before they use it.
        return tab->childCoordinators().empty()
                   ? nullptr
                   : std::dynamic_pointer_cast<QuoteCoordinator>(tab->childCoordinators().front());
    }
    // Null as soon as the flow has ended, so anything needed after a save or a close must be taken
    // into a local beforehand.
    std::shared_ptr<InsertBubbleViewController> editor() const {
        auto flow = editorFlow();
        return flow ? flow->editor() : nullptr;
    }
    // Taps the card of the quote with the text.
    void tapQuote(const QString& text) {
        // Walks the data source rather than the view models, because tapItem needs the index path
        // of the card as it is shown now. The first match wins, so a text used here should occur
        // once in the library.
        auto& source = *screen()->dataSource();
        for (int section = 0; section < source.numberOfSections(); ++section)
            for (int item = 0; item < source.numberOfItems(section); ++item)
                if (source.itemIdentifier({section, item})->text() == text) {
                    screen()->collectionView()->tapItem({section, item});
                    library.settle();
                    return;
                }
        // This does not stop the test by itself; the assertion on the editor or its flow that
        // follows the call does.
        ADD_FAILURE() << "no card " << text.toStdString();
    }
    // Compares whole texts, so an edit that was stored untrimmed would not count as shown. After a
    // write it belongs inside waitUntil, since the list reloads later than the store changes.
    bool listShows(const QString& text) const {
        for (const QuoteSectionViewModel& section : screen()->originalItems())
            for (const Quote& quote : section.items)
                if (quote.text() == text)
                    return true;
        return false;
    }
    // Does what closing the window from its frame does. sendEvent delivers before it returns, so
    // the event can live on the stack; only the work that the close sets off needs the settle.
    void closeSheet(const std::shared_ptr<platform::ViewController>& sheet) {
        QCloseEvent close;
        QCoreApplication::sendEvent(sheet->sheetWindow(), &close);
        library.settle();
    }

    // Must stay the first member: the tab is built from library.factory, and members go in reverse
    // order, so the tab and the window are gone before the library.
    QuoteLibrary library;
    platform::Window window;
    std::shared_ptr<QuoteListCoordinator> tab = std::make_shared<QuoteListCoordinator>(
        platform::ViewController::make<MainNavigationController>(), library.factory);
};

// A flow with one empty screen, to open the details from.
class Opener : public BaseCoordinator {
public:
    using BaseCoordinator::BaseCoordinator;
    // The tests use this flow only as the parent that presents the details or the book form, so
    // its screen needs no content.
    void start() override {
        navigationController()->pushViewController(platform::ViewController::make<platform::ViewController>(),
                                                   false);
    }
};

} // namespace

TEST_F(QuoteFlows, TheTabShowsTheListAtTheRootOfItsStack) {
    const auto& stack = tab->navigationController()->viewControllers();
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.front(), screen());
    EXPECT_EQ(tab->navigationController()->tabBarItem().title, platform::Localized::string(QStringLiteral("Quotes")));
    EXPECT_TRUE(screen()->presenter);
    // Only books with quotes get a section. Emma has none, so Dune is the first, titled by its
    // title and its author.
    EXPECT_EQ(screen()->originalItems().front().section.title, QStringLiteral("Dune - Frank Herbert"));
}

TEST_F(QuoteFlows, TheEditorOpensForATappedQuoteOrANewOneAndCloses) {
    tapQuote(QStringLiteral("Walk without rhythm."));
    ASSERT_TRUE(editorFlow());
    // A copy, because the flow it comes from is gone by the time its identifier is compared with
    // that of the new quote.
    const Quote opened = editorFlow()->quote();
    EXPECT_EQ(opened.text(), QStringLiteral("Walk without rhythm."));
    EXPECT_EQ(opened.associatedBook()->id, QStringLiteral("dune"));
    // Finding the quote in the data source shows that the flow was handed an item of the list,
    // which a comparison of texts alone would not.
    EXPECT_EQ(screen()->dataSource()->indexPath(opened).has_value(), true) << "the same quote value";
    EXPECT_TRUE(editorFlow()->navigationController()->isPresented());
    EXPECT_EQ(tab->childViewControllerStack(), Coordinator::ControllerStack{editorFlow()->navigationController()});
    EXPECT_EQ(editor()->textView()->toPlainText(), opened.text());

    // Close, the quote unchanged: nothing is written, the sheet goes.
    auto sheet = editorFlow()->navigationController();
    // With nothing changed the save button acts as Close. The sheet was taken into a local first,
    // since editorFlow() gives null once the flow has ended.
    editor()->saveBarButtonItem()->trigger();
    library.settle();
    EXPECT_TRUE(tab->childCoordinators().empty());
    EXPECT_TRUE(tab->childViewControllerStack().empty());
    EXPECT_FALSE(sheet->isPresented());

    // The add button opens a new quote: no text, no book, an identifier of its own.
    screen()->addBarButtonItem()->trigger();
    library.settle();
    ASSERT_TRUE(editorFlow());
    EXPECT_TRUE(editorFlow()->quote().text().isEmpty());
    EXPECT_FALSE(editorFlow()->quote().associatedBook());
    EXPECT_FALSE(editorFlow()->quote().id().isEmpty());
    EXPECT_NE(editorFlow()->quote().id(), opened.id());
    // A quote without a book shows the container with the add button; one that comes with a book
    // shows bookContainerView instead, as the details and form tests check. The editor stays open
    // here and TearDown ends its flow.
    EXPECT_TRUE(editor()->addContainerView()->isVisible());
}

TEST_F(QuoteFlows, ASavedEditReachesTheStoreAndTheList) {
    tapQuote(QStringLiteral("Walk without rhythm."));
    ASSERT_TRUE(editor());
    // The two trailing spaces are there to be trimmed: the stored and the shown text are expected
    // without them.
    editor()->textView()->setPlainText(QStringLiteral("Walk without rhythm, and you won't attract the worm.  "));
    editor()->saveBarButtonItem()->trigger();
    library.settle();
    EXPECT_TRUE(tab->childCoordinators().empty());
    // The edited quote must keep its place as the second of the book, not be added as a third.
    EXPECT_TRUE(library.waitForQuotes(
        "dune", {"Fear is the mind-killer.", "Walk without rhythm, and you won't attract the worm."}));
    // The list reloads on its own after the write, so stored quotes do not yet mean shown ones and
    // this needs a second wait.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return listShows(QStringLiteral("Walk without rhythm, and you won't attract the worm.")); }));
}

TEST_F(QuoteFlows, ClosingTheSheetDropsTheEdits) {
    tapQuote(QStringLiteral("Walk without rhythm."));
    ASSERT_TRUE(editor());
    editor()->textView()->setPlainText(QStringLiteral("Never stored"));
    closeSheet(editorFlow()->navigationController());
    EXPECT_TRUE(tab->childCoordinators().empty());
    EXPECT_TRUE(tab->childViewControllerStack().empty());
    // Read without waiting, since no change is expected and closeSheet has already let pending
    // work finish. An edit written on closing would show up as "Never stored" in second place.
    EXPECT_EQ(library.quotesOf("dune"), (QStringList{"Fear is the mind-killer.", "Walk without rhythm."}));
}

TEST_F(QuoteFlows, TheBookPickerAndTheCardOpenOverTheEditorAndLeaveItsEdits) {
    screen()->addBarButtonItem()->trigger();
    library.settle();
    // The picker and the card are pushed on the editor's own stack, so this one navigation
    // controller tells which of them is on top.
    auto flow = editorFlow();
    ASSERT_TRUE(flow);
    auto navigation = flow->navigationController();
    editor()->textView()->setPlainText(QStringLiteral("A truth universally acknowledged"));
    // Text alone does not enable saving; choosing Emma below does.
    EXPECT_FALSE(editor()->saveBarButtonItem()->isEnabled()) << "no book yet";

    editor()->addButton()->click();
    library.settle();
    auto picker = std::dynamic_pointer_cast<SelectableBookListViewController>(navigation->topViewController());
    ASSERT_TRUE(picker);
    // The picker loads its rows after it opens; both books from SetUp must be there before one is
    // looked up.
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker->dataSource()->snapshot().numberOfItems() == 2; }));
    // Copied into a local so that emma, an iterator into it, stays valid until the tap.
    const auto rows = picker->dataSource()->snapshot().itemIdentifiers();
    const auto emma = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.id == "emma"; });
    ASSERT_NE(emma, rows.end());
    picker->collectionView()->tapItem(*picker->dataSource()->indexPath(*emma));
    library.settle();
    // Choosing a book pops the picker and uncovers the same editor object, which is why the typed
    // text survives.
    EXPECT_EQ(navigation->topViewController(), editor());
    // The local still holds the picker, so the screen itself is alive; what counts is that it
    // dropped its presenter when it was popped.
    EXPECT_FALSE(picker->presenter) << "the popped picker let its presenter go";
    EXPECT_EQ(editor()->bookTitleLabel()->text(), QStringLiteral("Emma"));
    EXPECT_TRUE(editor()->saveBarButtonItem()->isEnabled());

    editor()->shareBarButtonItem()->trigger();
    library.settle();
    auto card = std::dynamic_pointer_cast<ShareQuoteViewController>(navigation->topViewController());
    ASSERT_TRUE(card);
    // Nothing has been stored yet, so the card must be built from the editor's present text and
    // the book just chosen.
    EXPECT_EQ(card->containerView()->quoteText(), QStringLiteral("A truth universally acknowledged"));
    EXPECT_EQ(card->containerView()->bookTitle(), QStringLiteral("Emma"));
    // Popped directly on the stack instead of through a button of the card. The card has to let
    // its presenter go all the same.
    navigation->popViewController(false);
    library.settle();
    EXPECT_FALSE(card->presenter);
    EXPECT_EQ(editor()->textView()->toPlainText(), QStringLiteral("A truth universally acknowledged"));

    editor()->saveBarButtonItem()->trigger();
    // No settle is needed after the trigger, as this waits for the write. Emma had no quotes, so
    // the new one is her whole list.
    EXPECT_TRUE(library.waitForQuotes("emma", {"A truth universally acknowledged"}));
    EXPECT_TRUE(tab->childCoordinators().empty());
}

// Keys typed into the book picker of a new quote, on the books or in the search field where the keyboard
// starts: letters and spaces only search (where a title typed on the books once jumped to a book and its
// space chose it, closing the picker), the arrows move the current book and Return chooses it.
TEST_F(QuoteFlows, KeysTypedIntoTheBookPickerSearchAndOnlyReturnChooses) {
    // The last text of a row is the title expected to be chosen, and an empty one means that the
    // picker must stay open. The books stand in the order Dune, Emma: one Down makes Dune current
    // and two make Emma current, so the Return rows also show where the arrows start.
    const std::vector<testsupport::PickListKeys> rows = {
        {"a title typed on the books stays a search", true, u"Emma "_qs, u"Emma "_qs, 1, u""_qs, u""_qs},
        {"a space typed on the books chooses nothing", true, u" "_qs, u" "_qs, 2, u"{Down}"_qs, u""_qs},
        {"typed, then Return", false, u"emm"_qs, u"emm"_qs, 1, u"{Return}"_qs, u"Emma"_qs},
        {"arrows in the field, then Return", false, u""_qs, u""_qs, 2, u"{Down}{Down}{Return}"_qs,
         u"Emma"_qs},
        {"an arrow on the books, then Return", true, u"{Down}"_qs, u""_qs, 2, u"{Return}"_qs, u"Dune"_qs},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new quote and a new picker, so neither a search nor a chosen book
        // carries over from the row before.
        screen()->addBarButtonItem()->trigger();
        library.settle();
        auto flow = editorFlow();
        ASSERT_TRUE(flow);
        auto navigation = flow->navigationController();
        editor()->addButton()->click();
        library.settle();
        auto picker =
            std::dynamic_pointer_cast<SelectableBookListViewController>(navigation->topViewController());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return picker->dataSource()->snapshot().numberOfItems() == 2; }));
        // Checked before anything is typed, because some rows move to the books first.
        EXPECT_TRUE(testsupport::keyboardStartsInSearchField(*navigation));
        // The number goes up before it is used, so the names run from quotes-pick-book-1 to
        // quotes-pick-book-5.
        testsupport::typeInto(*picker->collectionView(), row, u"quotes-pick-book-%1"_qs.arg(++number));
        library.settle();
        // The picker closed on a choice only; the quote has the book chosen, or none.
        EXPECT_EQ(navigation->topViewController() == editor(), !row.chosen.isEmpty());
        EXPECT_EQ(editor()->bookTitleLabel()->text().toStdString(), row.chosen.toStdString());
        // No quote was saved, so the flow is ended from outside. Left running, it would stay the
        // first child, and editorFlow() would return it for the next row.
        tab->childDidFinish(flow);
        library.settle();
    }
}

TEST_F(QuoteFlows, RecognisingTextOpensItsSheetOverTheEditorAndHandsItsTextToIt) {
    // The picture chooser answers "cancelled": the text is typed into the recognition screen instead.
    class NoPicture : public platform::DesktopServices {
    public:
        // Answers within the call itself, so no file dialog opens and the test never waits for
        // one.
        void chooseFileToOpen(QWidget*, const QString&, const QStringList&, StartFolder,
                              FileCompletion completion) override {
            completion(std::nullopt);
        }
    };
    // The services are shared by the whole process, so the fake has to be in place before the
    // camera button starts recognition.
    platform::DesktopServices::setShared(std::make_shared<NoPicture>());
    tapQuote(QStringLiteral("Walk without rhythm."));
    auto flow = editorFlow();
    ASSERT_TRUE(flow);
    editor()->cameraBarButtonItem()->trigger();
    library.settle();
    // Recognition is a child of the editor's flow, not of the tab, so the tab still has the editor
    // as its child meanwhile.
    ASSERT_EQ(flow->childCoordinators().size(), 1u);
    auto recognition = std::dynamic_pointer_cast<ImageRecognizingCoordinator>(flow->childCoordinators().front());
    ASSERT_TRUE(recognition);
    EXPECT_TRUE(recognition->navigationController()->isPresented());
    // Only Save and Cancel end text recognition.
    closeSheet(recognition->navigationController());
    // The close event must be refused here. The same event sent to the editor's own sheet ends the
    // editor flow, as ClosingTheSheetDropsTheEdits shows.
    ASSERT_EQ(flow->childCoordinators().size(), 1u);
    ASSERT_TRUE(recognition->screen());
    // The spaces and the line break around the text are expected to be gone when it reaches the
    // editor.
    recognition->screen()->textView()->setPlainText(QStringLiteral("  Read from a page \n"));
    recognition->screen()->saveDidTap();
    library.settle();
    EXPECT_TRUE(flow->childCoordinators().empty());
    EXPECT_TRUE(flow->childViewControllerStack().empty());
    EXPECT_TRUE(flow->navigationController()->isPresented()) << "the editor stays";
    // The recognised text takes the place of "Walk without rhythm." and is not appended to it.
    EXPECT_EQ(editor()->textView()->toPlainText(), QStringLiteral("Read from a page"));
    // Drops the fake, so that it does not answer for tests that run later in the same process.
    platform::DesktopServices::setShared(nullptr);
}

TEST_F(QuoteFlows, AQuoteAddedFromABooksDetailsShowsOnTheTabAndItsCardIsSavedAsAPicture) {
    auto opener = std::make_shared<Opener>(platform::ViewController::make<MainNavigationController>());
    opener->start();
    // A second window beside the tab's, over the same library: the details flow is no child of the
    // tab, so the tab can learn of the new quote only through the library.
    platform::Window detailsWindow;
    detailsWindow.setRootViewController(opener->navigationController());
    detailsWindow.resize(900, 800);
    detailsWindow.show();
    library.settle();
    auto details = std::make_shared<DetailCoordinator>(platform::ViewController::make<MainNavigationController>(),
                                                       library.factory, *library.stored("emma"), true);
    opener->startPresentedChild(details);
    library.settle();
    // The cast to a reference throws if the screen has another kind of presenter, so the test
    // cannot go on with a wrong one.
    auto& presenter = dynamic_cast<NewBookDetailsPresenter&>(*details->screen()->presenter);

    // The details' add button opens the editor for a new quote of the book.
    presenter.addQuote();
    library.settle();
    ASSERT_EQ(details->childCoordinators().size(), 1u);
    auto flow = std::dynamic_pointer_cast<QuoteCoordinator>(details->childCoordinators().front());
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->quote().associatedBook()->id, QStringLiteral("emma"));
    // The book is given from the start, so the editor shows it where a new quote from the tab
    // shows the add button.
    EXPECT_TRUE(flow->editor()->bookContainerView()->isVisible());
    flow->editor()->textView()->setPlainText(QStringLiteral("Silly things do cease to be silly if they are done "
                                                            "by sensible people in an impudent way."));
    flow->editor()->saveBarButtonItem()->trigger();
    library.settle();
    EXPECT_TRUE(details->childCoordinators().empty());
    // The editor hands the quote to the details' presenter, which holds it until the details are
    // dismissed.
    ASSERT_EQ(presenter.allQuotes().size(), 1);

    // Saving the details stores it; the Quotes tab shows it.
    presenter.dismissAction();
    const QString text = QStringLiteral(
        "Silly things do cease to be silly if they are done by sensible people in an impudent way.");
    EXPECT_TRUE(library.waitForQuotes("emma", {text}));
    // Asserted rather than expected, since tapQuote below needs the card to be there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return listShows(text); }));

    // From the tab: the quote's card, saved as a PNG file.
    tapQuote(text);
    ASSERT_TRUE(editor());
    editor()->shareBarButtonItem()->trigger();
    library.settle();
    auto card = std::dynamic_pointer_cast<ShareQuoteViewController>(editorFlow()->navigationController()->topViewController());
    ASSERT_TRUE(card);
    // The click is checked only for opening the share sheet. The picture is then written through
    // saveImage to a path of the test's own.
    card->shareButton()->click();
    ASSERT_TRUE(card->shareSheet());
    const QString path = QDir(testsupport::makeTempDir()).filePath("Emma.png");
    const QImage image = card->containerView()->renderedImage();
    ASSERT_TRUE(card->saveImage(image, path));
    // Read back from the disk: a null image would mean that the file is missing or cannot be
    // decoded.
    const QImage saved(path);
    EXPECT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), image.size());
    saved.save(QDir(testsupport::outputDir()).filePath("quotes-card-from-details.png"));
    // TearDown ends only the tab's flows, so the opener's are ended here, while its window still
    // exists.
    while (!opener->childCoordinators().empty())
        opener->childDidFinish(opener->childCoordinators().front());
    library.settle();
}

TEST_F(QuoteFlows, AQuoteWrittenInTheBookFormJoinsTheBookBeingEdited) {
    auto opener = std::make_shared<Opener>(platform::ViewController::make<MainNavigationController>());
    opener->start();
    platform::Window formWindow;
    formWindow.setRootViewController(opener->navigationController());
    formWindow.resize(900, 800);
    formWindow.show();
    library.settle();
    auto form = std::make_shared<InsertCoordinator>(platform::ViewController::make<MainNavigationController>(),
                                                    library.factory, library.stored("emma"));
    // Presented from the opener as a sheet of its own, so the quote editor later opens as a child
    // of the form and not of the tab.
    opener->startPresentedChild(form);
    library.settle();
    ASSERT_TRUE(form->rootScreen());

    form->rootScreen()->quotesListView()->addButton()->click();
    library.settle();
    ASSERT_EQ(form->childCoordinators().size(), 1u);
    auto flow = std::dynamic_pointer_cast<QuoteCoordinator>(form->childCoordinators().front());
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->quote().associatedBook()->id, QStringLiteral("emma"));
    EXPECT_TRUE(flow->editor()->bookContainerView()->isVisible()) << "no book to choose";
    flow->editor()->textView()->setPlainText(QStringLiteral("A lady's imagination is very rapid."));
    // The book came with the quote, so text is all that was needed to enable saving.
    ASSERT_TRUE(flow->editor()->saveBarButtonItem()->isEnabled());
    flow->editor()->saveBarButtonItem()->trigger();
    library.settle();
    EXPECT_TRUE(form->childCoordinators().empty());
    // The form itself has not been saved, so the new quote is looked for in the form's list and
    // not in the store.
    const auto shown = form->rootScreen()->quotesListView()->allItems();
    // The list may be absent, so it is tested before its size is read, and front() below relies on
    // both.
    ASSERT_TRUE(shown && shown->size() == 1);
    EXPECT_EQ(shown->front().text(), QStringLiteral("A lady's imagination is very rapid."));
    while (!opener->childCoordinators().empty())
        opener->childDidFinish(opener->childCoordinators().front());
    library.settle();
}

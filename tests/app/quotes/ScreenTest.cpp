// The quote screens offscreen: the list in one and two balanced columns (pictures saved to the test output
// folder), its empty state, search field, key commands, delayed delete and drops; the editor; the quote card
// in both styles and the picture it shares.

#include "QuotesFixture.h"
#include "app/quotes/InsertBubbleViewController.h"
#include "app/quotes/InsertQuotePresenter.h"
#include "app/quotes/QuoteCardView.h"
#include "app/quotes/QuoteColumns.h"
#include "app/quotes/QuoteListPresenter.h"
#include "app/quotes/QuoteListViewController.h"
#include "app/quotes/ShareQuotePresenter.h"
#include "app/quotes/ShareQuoteViewController.h"
#include "app/shell/controls/DeleteMenu.h"
#include "app/shell/controls/LoadingImageView.h"
#include "app/shell/controls/PlaceholderContainer.h"
#include "app/shell/controls/PlaceholderView.h"
#include "app/shell/controls/PrimaryButton.h"
#include "app/shell/controls/SegmentedControl.h"
#include "app/shell/controls/ViewHelpers.h"
#include "app/shell/window/MainNavigationController.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/LocalDragData.h"
#include "platform/ui/SearchBar.h"
#include "support/OutputPathCases.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLabel>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace quotestest;
using platform::ViewController;

namespace {

// Writes down each presenter call as a short string, in order, and passes nothing on. No list
// comes back from it, so a test using it fills the screen through reloadQuotes. The strings carry
// the arguments, as in "drop:words>b" for a text given to book b and "move:second:a>b" for a quote
// going from book a to book b.
class RecordingListPresenter : public QuoteListPresenterProtocol {
public:
    QStringList calls;
    void attach(const std::shared_ptr<QuoteListViewProtocol>&) override { calls << QStringLiteral("attach"); }
    void detachView() override { calls << QStringLiteral("detach"); }
    void viewDidAppear() override { calls << QStringLiteral("appear"); }
    void didSelect(const Quote& quote) override { calls << QStringLiteral("select:") + quote.text(); }
    void addQuote() override { calls << QStringLiteral("add"); }
    void deleteQuote(const Quote& quote) override { calls << QStringLiteral("delete:") + quote.text(); }
    void search(const QString& text) override { calls << QStringLiteral("search:") + text; }
    void cancelSearch() override { calls << QStringLiteral("cancel"); }
    void addQuote(const QString& text, const Book& to) override {
        calls << QStringLiteral("drop:") + text + QStringLiteral(">") + to.id;
    }
    void move(const Quote& quote, const Book& from, const Book& to) override {
        calls << QStringLiteral("move:") + quote.text() + QStringLiteral(":") + from.id + QStringLiteral(">") + to.id;
    }
};

// A screen in a navigation controller in a window of the given width.
template <class Screen> struct Host {
    std::shared_ptr<Screen> screen = ViewController::make<Screen>();
    std::shared_ptr<MainNavigationController> navigation = ViewController::make<MainNavigationController>();
    QWidget window;

    // The presenter is assigned before the push, so it is in place when the screen appears. No
    // parent controller drives the navigation controller here, which is why the appearance
    // transition is started and ended by hand. Draining the main queue lets work posted meanwhile
    // finish before the test looks at the screen.
    template <class Presenter> Host(int width, int height, std::shared_ptr<Presenter> presenter) {
        screen->presenter = std::move(presenter);
        navigation->pushViewController(screen, false);
        window.resize(width, height);
        navigation->view()->setParent(&window);
        navigation->view()->resize(window.size());
        window.show();
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        testsupport::drainMainQueue();
    }
    // The screen is torn down while the window and both controllers still exist. The members then
    // go from last to first, the window before the controllers.
    ~Host() { screen->tearDown(); }
    void resize(int width) {
        window.resize(width, window.height());
        navigation->view()->resize(window.size());
        testsupport::drainMainQueue();
    }
    void save(const QString& name) {
        testsupport::drainMainQueue();
        // The condition is false on purpose, so the wait runs its whole 300 ms instead of ending
        // early. A picture taken sooner could show a half-faded view.
        testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(300)); // fades and covers
        window.grab().toImage().save(QDir(testsupport::outputDir()).filePath(name));
    }
};

Book bookOf(const QString& id, const QString& title) {
    return makeBook({id, title, {}});
}

// The index paths in the tests lean on this order: {0, 0} is "first", {0, 1} is "second" and {1,
// 0} is "third". Two quotes in a section keep their order in two columns as well, since the first
// goes left and the second right.
QList<QuoteSectionViewModel> sampleSections() {
    const Book a = bookOf("a", "Alpha");
    const Book b = bookOf("b", "Beta");
    return {{{"a", "Alpha"}, {Quote("1", "first", a), Quote("2", "second", a)}}, {{"b", "Beta"}, {Quote("3", "third", b)}}};
}

QStringList texts(const QuoteSectionViewModel& section) {
    QStringList result;
    for (const Quote& quote : section.items)
        result << quote.text();
    return result;
}

} // namespace

TEST(QuoteListScreen, TheColumnRuleBalancesTheColumns) {
    struct Case {
        QList<int> heights;
        QList<qsizetype> left;
        QList<qsizetype> right;
    };
    // Each quote goes to the column that is shorter so far. With 100, 40, 40, 40, 40 the first
    // goes left (100), the next three go right (40, 80, 120), and the last goes left because 100
    // is less than 120. With 10, 100, 10, 10 the left column holds 10 against 100, so it takes
    // both remaining quotes.
    for (const Case& test : std::vector<Case>{{{}, {}, {}},
                                              {{50}, {0}, {}},
                                              {{100, 40, 40, 40, 40}, {0, 4}, {1, 2, 3}},
                                              {{40, 40, 40}, {0, 2}, {1}}, // ties go left
                                              {{10, 100, 10, 10}, {0, 2, 3}, {1}}}) {
        const QuoteColumns::Split split = QuoteColumns::split(test.heights);
        EXPECT_EQ(split.left, test.left);
        EXPECT_EQ(split.right, test.right);
    }
}

TEST(QuoteListScreen, TwoColumnsFromFiveHundredPointsInTheRegularSizeClass) {
    using platform::SizeClass;
    EXPECT_FALSE(QuoteListViewController::showsTwoColumns(499, SizeClass::regular));
    EXPECT_TRUE(QuoteListViewController::showsTwoColumns(500, SizeClass::regular));
    EXPECT_FALSE(QuoteListViewController::showsTwoColumns(1200, SizeClass::compact));

    // A window exactly 500 points wide: two columns, but no search field (that needs more than 500).
    auto presenter = std::make_shared<RecordingListPresenter>();
    Host<QuoteListViewController> host(500, 500, presenter);
    host.screen->reloadQuotes(sampleSections());
    EXPECT_TRUE(host.screen->isTwoColumns());
    EXPECT_EQ(host.screen->collectionView()->columnCount(0), 2);
    EXPECT_FALSE(host.screen->searchBar());
    host.resize(480);
    EXPECT_FALSE(host.screen->isTwoColumns());
    EXPECT_EQ(host.screen->collectionView()->columnCount(0), 1);
    host.resize(800);
    EXPECT_TRUE(host.screen->isTwoColumns());
    ASSERT_TRUE(host.screen->searchBar());
    // At 800 points the width alone would allow two columns, so the single column below comes from
    // the size class. The search bar used further down has to outlive this switch.
    host.screen->setHorizontalSizeClass(platform::SizeClass::compact);
    EXPECT_FALSE(host.screen->isTwoColumns());
    EXPECT_EQ(host.screen->collectionView()->columnCount(0), 1);
    EXPECT_TRUE(host.screen->addBarButtonItem());

    // The search field and the key commands reach the presenter.
    emit host.screen->searchBar()->textDidChange(QStringLiteral("sea"));
    emit host.screen->searchBar()->textDidChange(QString());
    const auto commands = host.screen->keyCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].input, QStringLiteral("N"));
    EXPECT_EQ(commands[1].input, QStringLiteral("F"));
    commands[0].action();
    host.screen->addBarButtonItem()->trigger();
    // The comparison starts at "search:sea" to leave out calls recorded while the screen appeared.
    // Clearing the field gives both "search:" and "cancel". The two "add" entries come from the N
    // command and the bar button.
    EXPECT_EQ(presenter->calls.mid(presenter->calls.indexOf("search:sea")),
              (QStringList{"search:sea", "search:", "cancel", "add", "add"}));
}

TEST(QuoteListScreen, ASectionSplitsIntoColumnsByTheHeightOfItsQuotes) {
    auto presenter = std::make_shared<RecordingListPresenter>();
    Host<QuoteListViewController> host(700, 600, presenter);
    const Book book = bookOf("a", "Alpha");
    // The expected split needs this text to be taller than two short quotes together but no taller
    // than three. Then "two", "three" and "four" go right, and "five" goes left because the right
    // column is at least as tall by then. A much longer text would send "five" right too, and a
    // much shorter one would send "four" left.
    const QString tall = QStringLiteral("A long quote that takes several lines in a column of a window seven "
                                        "hundred points wide, so that it measures more than two short ones do "
                                        "together, and then a little more to be sure of it.");
    host.screen->reloadQuotes({{{"a", "Alpha"},
                                {Quote("1", tall, book), Quote("2", "two", book), Quote("3", "three", book),
                                 Quote("4", "four", book), Quote("5", "five", book)}}});
    ASSERT_EQ(host.screen->lastLoadedItems().size(), 1);
    // The loaded items hold the left column first and then the right, so "five" directly follows
    // the tall quote. The original items keep the order that was given. The index paths below
    // count in the loaded order, where item 2 is "two", the top of the right column.
    EXPECT_EQ(texts(host.screen->lastLoadedItems().front()), (QStringList{tall, "five", "two", "three", "four"}));
    EXPECT_EQ(texts(host.screen->originalItems().front()).at(1), QStringLiteral("two"));
    const QRect first = host.screen->collectionView()->rectForItem({0, 0});
    const QRect fifth = host.screen->collectionView()->rectForItem({0, 1});
    const QRect second = host.screen->collectionView()->rectForItem({0, 2});
    EXPECT_EQ(fifth.left(), first.left());
    EXPECT_GT(fifth.top(), first.bottom());
    EXPECT_GT(second.left(), first.right());
    EXPECT_EQ(second.top(), first.top());
}

TEST(QuoteListScreen, TheListInOneAndTwoColumns) {
    QuoteLibrary library;
    library.addBooks(
        {{"dune", QStringLiteral("Dune"),
          {"I must not fear. Fear is the mind-killer. Fear is the little-death that brings total obliteration.",
           "The mystery of life isn't a problem to solve, but a reality to experience.",
           "Without change something sleeps inside us, and seldom awakens.",
           "<b>Not bold</b>: texts are shown as they were written."},
          {"Frank Herbert"}},
         {"cat", QStringLiteral("Cat's Cradle"), {"Live by the harmless untruths that make you brave and kind and healthy and happy."}, {"Kurt Vonnegut"}},
         {"fellowship", QStringLiteral("The Fellowship of the Ring"),
          {"All we have to decide is what to do with the time that is given us.",
           "Not all those who wander are lost.",
           "It's a dangerous business, Frodo, going out your door."},
          {"J. R. R. Tolkien"}}});
    // The real presenter works on the library's services here, so the quotes come from the store
    // and arrive some time after the screen appears. The library is declared before the host and
    // so outlives the screen.
    auto presenter = std::make_shared<QuoteListPresenter>(library.factory->bookService(),
                                                          library.factory->feedbackService(),
                                                          std::make_shared<FakeQuoteListing>(),
                                                          platform::NotificationCenter::defaultCenter());
    Host<QuoteListViewController> host(460, 760, presenter);
    // One section is awaited for each book, and a timeout ends the test before front() could meet
    // an empty list. "Cat's Cradle" then comes first though "Dune" was stored before it, so the
    // sections don't follow the order of insertion.
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.screen->lastLoadedItems().size() == 3; }));
    EXPECT_FALSE(host.screen->placeholderContainer()->isVisible());
    EXPECT_EQ(host.screen->lastLoadedItems().front().section.title, QStringLiteral("Cat's Cradle - Kurt Vonnegut"));
    host.save(QStringLiteral("quotes-one-column.png"));
    host.resize(900);
    EXPECT_TRUE(host.screen->isTwoColumns());
    host.save(QStringLiteral("quotes-two-columns.png"));
}

TEST(QuoteListScreen, AnEmptyListFadesTheEmptyStateInAndOut) {
    QuoteLibrary library;
    auto presenter = std::make_shared<QuoteListPresenter>(library.factory->bookService(),
                                                          library.factory->feedbackService(),
                                                          std::make_shared<FakeQuoteListing>(),
                                                          platform::NotificationCenter::defaultCenter());
    Host<QuoteListViewController> host(700, 560, presenter);
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.screen->placeholderContainer()->alpha() == 1.0; }));
    EXPECT_TRUE(host.screen->placeholderContainer()->isVisible());
    EXPECT_EQ(host.screen->placeholderContainer()->placeholderView()->message(),
              platform::Localized::string(QStringLiteral("AddQuotesPlaceholder")));
    host.save(QStringLiteral("quotes-empty.png"));
    host.screen->reloadQuotes(sampleSections());
    // The container ends up hidden and not just transparent, so the test waits for that state
    // before it expects an alpha of 0.
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.screen->placeholderContainer()->isHidden(); }));
    EXPECT_EQ(host.screen->placeholderContainer()->alpha(), 0.0);
    // The same list again costs no snapshot.
    const int applied = host.screen->dataSource()->appliedChangeCount();
    host.screen->reloadQuotes(sampleSections());
    EXPECT_EQ(host.screen->dataSource()->appliedChangeCount(), applied);
}

TEST(QuoteListScreen, TapsAndTheDelayedDelete) {
    // Time stands still until advance is called, so the delay can be tested to the millisecond
    // without waiting for it. It is created before the host, to be in force before the screen
    // posts anything.
    platform::DispatchQueue::ManualTime time;
    auto presenter = std::make_shared<RecordingListPresenter>();
    Host<QuoteListViewController> host(700, 560, presenter);
    host.screen->reloadQuotes(sampleSections());
    host.screen->collectionView()->tapItem({1, 0});
    EXPECT_TRUE(presenter->calls.contains("select:third"));
    // The first section has two quotes, so item 7 doesn't exist and must give no menu.
    EXPECT_FALSE(host.screen->contextMenu({0, 7}));
    auto menu = host.screen->contextMenu({0, 0});
    ASSERT_TRUE(menu);
    const auto* remove = menu->findAction(platform::Localized::string(QStringLiteral("Delete")));
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->destructive);
    remove->handler();
    // The handler just starts the delay. One millisecond before its end nothing may have reached
    // the presenter, and the last millisecond completes it. The queue is drained after each
    // advance, so that work that has come due runs before the check.
    time.advance(DeleteMenu::delay - std::chrono::milliseconds(1));
    testsupport::drainMainQueue();
    EXPECT_FALSE(presenter->calls.contains("delete:first")) << "no confirmation, but not at once either";
    time.advance(std::chrono::milliseconds(1));
    testsupport::drainMainQueue();
    EXPECT_TRUE(presenter->calls.contains("delete:first"));
}

TEST(QuoteListScreen, DropsOfTextsAndOfQuotes) {
    auto presenter = std::make_shared<RecordingListPresenter>();
    Host<QuoteListViewController> host(700, 560, presenter);
    auto& screen = *host.screen;

    // Nothing to drop on in an empty list.
    QMimeData text;
    text.setText(QStringLiteral("  A line from elsewhere "));
    EXPECT_EQ(screen.dropProposal(&text, std::nullopt), platform::DropOperation::forbidden);
    // The drop is performed although the proposal was forbidden, so the screen has to refuse it
    // here too. With no sections there is no book that could receive the text.
    screen.performDrop(&text, std::nullopt, platform::DropOperation::copy);
    EXPECT_FALSE(presenter->calls.join(",").contains("drop:"));

    screen.reloadQuotes(sampleSections());
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool accepted;
    };
    for (const Case& test : std::vector<Case>{
             {"a plain text", [](QMimeData& data) { data.setText(QStringLiteral("words")); }, true},
             {"a blank text", [](QMimeData& data) { data.setText(QStringLiteral(" \n")); }, false},
             {"an overlong text",
              [](QMimeData& data) {
                  // One character over the limit is enough to be refused. The limit is read from
                  // the presenter protocol, so this case follows when it changes.
                  data.setText(QString(QuoteListPresenterProtocol::maximumDroppedTextLength + 1, u'x'));
              },
              false},
             {"two links",
              [](QMimeData& data) {
                  // A single link stands as text next to the two links, and the drop must still be
                  // refused.
                  data.setUrls({QUrl("https://a.example/"), QUrl("https://b.example/")});
                  data.setText(QStringLiteral("https://a.example/"));
              },
              false},
             {"a file", [](QMimeData& data) { data.setUrls({QUrl::fromLocalFile("/etc/passwd")}); }, false},
             {"no text", [](QMimeData& data) { data.setHtml(QStringLiteral("<b>x</b>")); }, false}}) {
        SCOPED_TRACE(test.name);
        QMimeData data;
        test.fill(data);
        if (!data.hasText() && !data.hasUrls() && !data.hasHtml())
            continue;
        EXPECT_EQ(screen.canHandleDrop(&data), test.accepted);
    }

    // A text goes to the book of the section it is dropped on; below everything, to the first section's.
    screen.performDrop(&text, platform::IndexPath{1, 0}, screen.dropProposal(&text, platform::IndexPath{1, 0}));
    screen.performDrop(&text, std::nullopt, screen.dropProposal(&text, std::nullopt));
    // A quote of the list moves.
    std::unique_ptr<QMimeData> dragged(screen.dragData({0, 1}));
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->text(), QStringLiteral("second"));
    EXPECT_EQ(screen.dropProposal(dragged.get(), platform::IndexPath{1, 0}), platform::DropOperation::move);
    screen.performDrop(dragged.get(), platform::IndexPath{1, 0}, platform::DropOperation::move);
    EXPECT_EQ(presenter->calls.filter(QRegularExpression("^(drop|move):")),
              (QStringList{"drop:  A line from elsewhere >b", "drop:  A line from elsewhere >a", "move:second:a>b"}));
}

TEST(QuoteEditorScreen, TheBubbleTheBookAndTheButtons) {
    // The title holds markup so that the test can tell whether the label shows the tags as plain
    // characters. With Qt's automatic text format they could be read as rich text.
    const Book dune = makeBook({"dune", QStringLiteral("Dune <i>deluxe</i>"), {}, {"Frank Herbert"}});
    auto flow = std::make_shared<FakeQuoting>();
    auto presenter = std::make_shared<InsertQuotePresenter>(
        Quote("q", "I must not fear. Fear is the mind-killer. Fear is the little-death that brings total "
                   "obliteration. I will face my fear.",
              dune),
        nullptr, nullptr, flow);
    Host<InsertBubbleViewController> host(600, 560, presenter);
    auto& screen = *host.screen;
    EXPECT_TRUE(screen.bookContainerView()->isVisible());
    EXPECT_FALSE(screen.addContainerView()->isVisible());
    EXPECT_EQ(screen.bookTitleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(screen.bookTitleLabel()->text(), QStringLiteral("Dune <i>deluxe</i>"));
    EXPECT_EQ(screen.bookAuthorsLabel()->text(), QStringLiteral("Frank Herbert"));
    ASSERT_TRUE(screen.saveBarButtonItem());
    EXPECT_EQ(screen.saveBarButtonItem()->systemItem(), platform::BarButtonItem::SystemItem::close);
    EXPECT_EQ(screen.navigationItem().rightBarButtonItems(),
              (platform::NavigationItem::Items{screen.shareBarButtonItem(), screen.cameraBarButtonItem(),
                                               screen.deleteBarButtonItem()}));
    // The picture is taken once the cover has stopped loading, so that it shows the finished
    // editor.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen.bookLoadingImageView()->isLoading(); }));
    host.save(QStringLiteral("quotes-editor.png"));

    // Typing turns Close into Save; the buttons reach the flow.
    screen.textView()->setPlainText(QStringLiteral("Changed"));
    EXPECT_EQ(screen.saveBarButtonItem()->systemItem(), platform::BarButtonItem::SystemItem::save);
    // The bar must hold the very item that saveBarButtonItem returns. This catches a new button
    // that was made but not put into the bar.
    EXPECT_EQ(screen.navigationItem().leftBarButtonItems().front(), screen.saveBarButtonItem());
    screen.shareBarButtonItem()->trigger();
    screen.cameraBarButtonItem()->trigger();
    screen.saveBarButtonItem()->trigger();
    EXPECT_EQ(flow->calls, (QStringList{"share", "recognize", "finish"}));

    // The text is white on a dark bubble, black on a light one.
    screen.setBubbleColor(QColor(20, 20, 20));
    EXPECT_EQ(screen.textView()->palette().color(QPalette::Text), QColor(Qt::white));
    // Both test colors lie near the ends of the scale, so the test leaves open at which brightness
    // the text color switches.
    screen.setBubbleColor(QColor(250, 250, 250));
    EXPECT_EQ(screen.textView()->palette().color(QPalette::Text), QColor(Qt::black));
}

TEST(QuoteEditorScreen, ANewQuoteWithoutABookOffersToChooseOne) {
    auto flow = std::make_shared<FakeQuoting>();
    auto presenter = std::make_shared<InsertQuotePresenter>(Quote("q", QString()), nullptr, nullptr, flow);
    Host<InsertBubbleViewController> host(600, 560, presenter);
    auto& screen = *host.screen;
    EXPECT_FALSE(screen.bookContainerView()->isVisible());
    EXPECT_TRUE(screen.addContainerView()->isVisible());
    // A widget has the focus only while its window is active, which an offscreen platform may not
    // grant, so the focus is required just for an active window.
    EXPECT_TRUE(screen.textView()->hasFocus() || !host.window.isActiveWindow());
    screen.textView()->setPlainText(QStringLiteral("A new quote"));
    // Text alone isn't enough to save, as the quote also needs a book. Choosing one below must
    // enable the button without further typing.
    EXPECT_FALSE(screen.saveBarButtonItem()->isEnabled());
    host.save(QStringLiteral("quotes-editor-new.png"));
    screen.addButton()->click();
    EXPECT_EQ(flow->calls, QStringList{"books"});
    // The fake flow records the request and opens no list, so the test hands the chosen book to
    // the presenter itself.
    presenter->didSelect(makeBook({"b", QStringLiteral("Chosen"), {}}));
    EXPECT_TRUE(screen.saveBarButtonItem()->isEnabled());
    EXPECT_TRUE(screen.bookContainerView()->isVisible());
    EXPECT_EQ(screen.bookTitleLabel()->text(), QStringLiteral("Chosen"));
}

TEST(QuoteCardScreen, BothStylesAndThePictureThatIsShared) {
    const Book dune = makeBook({"dune", QStringLiteral("Dune"), {}, {"Frank Herbert"}});
    const Quote quote("q",
                      "I must not fear. Fear is the mind-killer. Fear is the little-death that brings total "
                      "obliteration. <b>I will face my fear.</b>",
                      dune);
    // The empty weak pointer means that there is no flow behind the presenter, so the card, its
    // styles and sharing have to work without one.
    auto presenter = std::make_shared<ShareQuotePresenter>(std::weak_ptr<Quoting>(), quote);
    Host<ShareQuoteViewController> host(600, 620, presenter);
    auto& screen = *host.screen;
    QuoteCardView& card = *screen.containerView();
    EXPECT_EQ(card.quoteText(), quote.text());
    EXPECT_EQ(card.bookTitle(), QStringLiteral("Dune"));
    EXPECT_EQ(screen.segmentedControl()->titles(),
              (QStringList{platform::Localized::string("Light"), platform::Localized::string("Dark")}));
    // The application's palette is light here: the card opens light.
    EXPECT_EQ(screen.segmentedControl()->selectedIndex(), 0);
    EXPECT_EQ(card.style(), QuoteCardView::Style::light);
    host.save(QStringLiteral("quotes-card-light.png"));
    card.renderedImage().save(QDir(testsupport::outputDir()).filePath("quotes-card-light-image.png"));

    // Choosing "Dark" gives a black card with white text; sharing offers that picture.
    SegmentedControl& styles = *screen.segmentedControl();
    // With two equal segments, three quarters of the width is the middle of the second one: at a
    // width of 200 that is 150, between 100 and 200. The check with segmentAt makes a changed
    // layout fail here and not later as a wrong style.
    const QPoint darkSegment(styles.width() * 3 / 4, styles.height() / 2);
    ASSERT_EQ(styles.segmentAt(darkSegment), 1);
    QMouseEvent press(QEvent::MouseButtonPress, darkSegment, styles.mapToGlobal(darkSegment), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once and leaves the event with the caller, so the event can live on
    // the stack and the style can be checked on the next line. A press without a release is enough
    // to choose.
    QCoreApplication::sendEvent(&styles, &press);
    EXPECT_EQ(card.style(), QuoteCardView::Style::dark);
    host.save(QStringLiteral("quotes-card-dark.png"));
    const QImage image = card.renderedImage();
    image.save(QDir(testsupport::outputDir()).filePath("quotes-card-dark-image.png"));
    ASSERT_FALSE(image.isNull());
    // The picture is drawn at twice the card's size or more. A card of 300 by 200 gives 600 by 400
    // at a device pixel ratio of 1, and 900 by 600 at a ratio of 3.
    EXPECT_EQ(image.size(), card.size() * std::max(2.0, card.devicePixelRatioF()));
    // The sample point is at half the width and 8 pixels down, away from the rounded corners. The
    // corner pixel needs an image format with an alpha channel, as one without would report full
    // opacity.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 8), QColor(Qt::black)) << "the card's background";
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the rounded corners are clear";

    screen.shareButton()->click();
    ASSERT_TRUE(screen.shareSheet());
    const auto actions = screen.shareSheet()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), platform::Localized::string("ShareQuoteSaveImage"));
    EXPECT_EQ(actions[1]->text(), platform::Localized::string("ShareQuoteCopyImage"));
    // Copying goes through the sheet, while saving is tested below by calling saveImage with a
    // path, so no file has to be chosen in a dialog.
    actions[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), image.size());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty()) << "a picture and no text";

    const QString path = QDir(testsupport::makeTempDir()).filePath("card.png");
    ASSERT_TRUE(screen.saveImage(image, path));
    QImage saved(path);
    EXPECT_EQ(saved.size(), image.size());
    EXPECT_EQ(saved.pixelColor(saved.width() / 2, 8), QColor(Qt::black));
}

TEST(QuoteCardScreen, AQuoteWithoutABookShowsNoTitle) {
    auto presenter =
        std::make_shared<ShareQuotePresenter>(std::weak_ptr<Quoting>(), Quote("q", "Words without a book."));
    Host<ShareQuoteViewController> host(600, 620, presenter);
    EXPECT_FALSE(host.screen->containerView()->bookTitle());
    // Folders can't be created under /proc, whatever rights the tests run with, so this save has
    // to fail.
    const QString unwritable = QStringLiteral("/proc/no/such/folder/card.png");
    EXPECT_FALSE(host.screen->saveImage(host.screen->containerView()->renderedImage(), unwritable));
}

// The card is saved where the user chose, never through a link there nor over a folder, FIFO, socket or
// device: the alert names the place and says what is there, and nothing there changes.
TEST(QuoteCardScreen, SavingTheCardWritesOnlyANewOrRegularFile) {
    auto presenter =
        std::make_shared<ShareQuotePresenter>(std::weak_ptr<Quoting>(), Quote("q", "Words without a book."));
    Host<ShareQuoteViewController> host(600, 620, presenter);
    const QImage image = host.screen->containerView()->renderedImage();
    const testsupport::OutputPathCases places;
    for (const testsupport::OutputPathCase& place : places.cases()) {
        SCOPED_TRACE(place.name.toStdString());
        // The snapshot is taken anew for each place, because an earlier successful save may have
        // changed what is there.
        auto before = places.snapshot();
        const bool saved = host.screen->saveImage(image, place.path);
        auto alert =
            std::dynamic_pointer_cast<platform::AlertController>(host.screen->presentedViewController());
        if (place.outcome == testsupport::OutputPathCase::Outcome::written) {
            EXPECT_TRUE(saved);
            EXPECT_FALSE(alert);
            EXPECT_EQ(QImage(place.path).size(), image.size());
            // The written file itself may be new or changed, so it is left out on both sides:
            // erased from the earlier snapshot and skipped by snapshotWithout. What remains must
            // be equal. For a file that is new, the erase finds nothing and changes nothing.
            before.erase(place.path.toStdString());
            EXPECT_EQ(places.snapshotWithout(place), before);
            continue;
        }
        EXPECT_FALSE(saved);
        ASSERT_TRUE(alert);
        const QString message = alert->message().value_or(QString());
        EXPECT_TRUE(message.contains(place.path) && message.contains(place.kind)) << message.toStdString();
        EXPECT_EQ(places.snapshot(), before);
        // Choosing "Done" closes the alert and the drain lets that finish. An alert left open
        // would still be the presented controller in the next round and be taken for that round's
        // result.
        ASSERT_TRUE(alert->chooseAction(platform::Localized::string("Done")));
        testsupport::drainMainQueue();
    }
}

TEST(QuoteCardScreen, TheSaveChooserStartsInAFolderThatExists) {
    testsupport::TestEnvironment environment;
    const QString home = testsupport::makeTempDir();
    // HOME belongs to the whole process, so its value is kept here and put back at the end. The
    // checks in between use EXPECT, which doesn't leave the test on a failure, so the last line is
    // still reached.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    // No pictures folder: the home folder.
    EXPECT_EQ(QFileInfo(ViewHelpers::suggestedImagePath("Emma.png")).absolutePath(), home);
    QDir(home).mkpath("Pictures");
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The desktop's settings can place the pictures folder somewhere other than "Pictures" in the
    // home folder. The second check therefore uses the location that Qt reports, and runs just
    // when that folder exists.
    if (QDir(pictures).exists()) {
        EXPECT_EQ(QFileInfo(ViewHelpers::suggestedImagePath("Emma.png")).absolutePath(), pictures);
    }
    qputenv("HOME", previousHome);
}

TEST(QuoteCardScreen, ADarkApplicationOpensTheDarkCard) {
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    // The palette is changed before the screen is made, because the card picks its first style
    // from the palette when it opens. Index 1 is the "Dark" segment.
    QApplication::setPalette(dark);
    {
        auto presenter = std::make_shared<ShareQuotePresenter>(std::weak_ptr<Quoting>(), Quote("q", "In the dark."));
        Host<ShareQuoteViewController> host(600, 620, presenter);
        EXPECT_EQ(host.screen->segmentedControl()->selectedIndex(), 1);
        EXPECT_EQ(host.screen->containerView()->style(), QuoteCardView::Style::dark);
        EXPECT_EQ(host.screen->containerView()->quoteTextColor(), QColor(Qt::white));
    }
    // The palette is shared by the whole application, and the test of both styles expects a light
    // one. The inner block has already destroyed the dark screen, so it doesn't see the palette
    // change back.
    QApplication::setPalette(light);
}

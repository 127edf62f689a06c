// The details screen offscreen: four books rendered over a real library (pictures saved to the test output
// folder as details-*.png), and the screen's own rules driven by a recording presenter: sections hidden by
// empty values, the info row, HTML descriptions, tag colours, the series strip, the ring and its percent,
// the cover and the card while scrolling, the bar buttons, the page-count prompt, key commands and sharing.

#include "DetailsFixture.h"
#include "app/details/BookStateButton.h"
#include "app/details/BooksHorizontalListView.h"
#include "app/details/DetailsViewController.h"
#include "app/details/EditProgressView.h"
#include "app/details/PlainCircularProgressBar.h"
#include "app/details/ProgressDetailsView.h"
#include "app/shell/controls/Animations.h"
#include "app/shell/controls/BubbleListView.h"
#include "app/shell/controls/LinkButton.h"
#include "app/shell/controls/LoadingImageView.h"
#include "app/shell/controls/StarView.h"
#include "app/shell/controls/TagView.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/window/MainNavigationController.h"
#include "kit/model/Author.h"
#include "kit/model/Category.h"
#include "kit/model/Colors.h"
#include "platform/core/Localized.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "support/OutputPathCases.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace detailstest;

namespace {

// Records what the screen asks of its presenter.
class RecordingPresenter : public NewBookDetailsPresenterProtocol {
public:
    // Method names in the order the screen called them. Tests compare the whole list, so an extra,
    // missing or reordered call fails them.
    QStringList calls;
    // What keyActions() hands to the screen. The default matches the close mode of the dismiss
    // button; the key command test overwrites it before it changes the mode.
    std::vector<KeyAction> actions{KeyAction::dismiss, KeyAction::deleteItem, KeyAction::edit};
    // Page counts are kept apart from the names, since the prompt test has to see the numbers
    // themselves. setPageCount() therefore leaves no entry in calls.
    std::vector<qint64> pageCounts;

    std::vector<KeyAction> keyActions() const override { return actions; }
    // The view is not kept, so the recorder never answers the screen. A tap on the library button
    // is noted but changes no state; what a test wants shown it has to set on the screen itself.
    void attach(const std::shared_ptr<NewBookDetailsViewProtocol>&) override {
        calls << QStringLiteral("attach");
    }
    void detachView() override { calls << QStringLiteral("detach"); }
    // One entry serves save, close and delete alike, because the screen sends the same call
    // whatever its dismiss button shows.
    void dismissAction() override { calls << QStringLiteral("dismiss"); }
    void toggleLibrary() override { calls << QStringLiteral("library"); }
    void toggleWishlist() override { calls << QStringLiteral("wishlist"); }
    void readStatusDidChange(ReadStatus) override { calls << QStringLiteral("status"); }
    void currentPageDidChange(qint64) override { calls << QStringLiteral("page"); }
    void startDateDidChange(const std::optional<QDateTime>&) override { calls << QStringLiteral("start"); }
    void finishDateDidChange(const std::optional<QDateTime>&) override { calls << QStringLiteral("finish"); }
    void setPageCount(qint64 count) override { pageCounts.push_back(count); }
    void personalCommentDidChange(const std::optional<QString>&) override {
        calls << QStringLiteral("comment");
    }
    void edit() override { calls << QStringLiteral("edit"); }
    void showTags() override { calls << QStringLiteral("tags"); }
    void showSeries() override { calls << QStringLiteral("series"); }
    void showSeriesBook(const Book&) override { calls << QStringLiteral("seriesBook"); }
    void addQuote() override { calls << QStringLiteral("addQuote"); }
    void editQuote(const Quote&) override { calls << QStringLiteral("editQuote"); }
    void toggleLoan() override { calls << QStringLiteral("loan"); }
    void openAmazon() override { calls << QStringLiteral("amazon"); }
    void openGoogleBooks() override { calls << QStringLiteral("google"); }
    void openGoodreads() override { calls << QStringLiteral("goodreads"); }
    void share() override { calls << QStringLiteral("share"); }
};

// A screen in a navigation controller in a window, shown.
struct Shown {
    // Members are destroyed in reverse order, so the references to screen and navigation go before
    // the window does.
    std::unique_ptr<platform::Window> window = std::make_unique<platform::Window>();
    std::shared_ptr<MainNavigationController> navigation =
        platform::ViewController::make<MainNavigationController>();
    std::shared_ptr<DetailsViewController> screen =
        Storyboarded<DetailsViewController>::instantiate(AppStoryboard::details);

    // The presenter is assigned before the screen is pushed and shown, because tests expect
    // "attach" to be recorded by the time the constructor returns. The default size leaves room
    // for several covers side by side; the scroll test passes a lower window.
    explicit Shown(std::shared_ptr<NewBookDetailsPresenterProtocol> presenter, QSize size = QSize(600, 900)) {
        screen->presenter = std::move(presenter);
        navigation->pushViewController(screen, false);
        window->setRootViewController(navigation);
        window->resize(size);
        window->show();
        testsupport::drainMainQueue();
    }
    // The screen is torn down while it still sits in the window, and only then is the root
    // released. One test calls tearDown() itself before this runs, so a second tearDown() on the
    // same screen has to be harmless.
    ~Shown() {
        screen->tearDown();
        window->setRootViewController(nullptr);
    }
    // Names the bar items by identity, in the order the navigation item holds them. The two
    // compact state items may be null while they are out of the bar and then simply match nothing.
    // An item that is none of the four becomes "?", which makes the comparison in the test fail.
    std::vector<QString> rightItems() const {
        std::vector<QString> names;
        for (const auto& item : screen->navigationItem().rightBarButtonItems())
            names.push_back(item == screen->shareBarButtonItem()      ? QStringLiteral("share")
                            : item == screen->editBarButtonItem()     ? QStringLiteral("edit")
                            : item == screen->bookBarButtonItem()     ? QStringLiteral("library")
                            : item == screen->bookmarkBarButtonItem() ? QStringLiteral("wishlist")
                                                                      : QStringLiteral("?"));
        return names;
    }
};

class DetailsScreen : public ::testing::Test {
protected:
    // With animations off, a section's hidden flag and the layout have their final values right
    // after a call, which the tests read without waiting.
    void SetUp() override { Animations::setEnabled(false); }
    // The switch is global to the process, so it is put back for the tests that run afterwards.
    void TearDown() override { Animations::setEnabled(true); }
};

// Renders a book as the program shows it (real presenter and library) into details-<name>.png, the window
// as tall as the card, and returns the screen for further checks.
class Rendering {
public:
    explicit Rendering(DetailsLibrary& library) : m_library(library) {}

    // The order is: build, wait for the cover, settle, prepare, settle, take the pictures.
    // Whatever prepare opens is therefore in both pictures. The presenter gets a raw pointer to
    // the library's defaults, so the returned screen must be destroyed before the library; the
    // tests get this by declaring the library first.
    std::unique_ptr<Shown> render(const Book& book, const QString& name,
                                  const std::function<void(DetailsViewController&)>& prepare = {}) {
        auto presenter = std::make_shared<NewBookDetailsPresenter>(
            book, true, m_library.bookService, std::make_shared<CountingReviewService>(),
            std::make_shared<HapticFeedbackService>(false), std::make_shared<FakeDetailing>(),
            m_library.calendar, m_library.defaults.get());
        auto shown = std::make_unique<Shown>(presenter);
        // The editor gets the same calendar as the presenter, so both turn a given moment into the
        // same day.
        shown->screen->editProgressView()->setCalendar(m_library.calendar);
        // An expectation rather than an assertion, since gtest's ASSERT macros work only in
        // functions returning void. If no cover arrives, the test is marked failed and the
        // rendering still goes on.
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return shown->screen->loadingImageView()->image().has_value(); }));
        settle();
        if (prepare)
            prepare(*shown->screen);
        // Lets the layout take in what prepare changed before anything is grabbed.
        settle();
        // The window as the reader first sees it, and the whole card below the cover.
        const QDir folder(testsupport::outputDir());
        shown->window->grab().save(folder.filePath(u"details-"_qs + name + u".png"_qs));
        // Grabbing the card widget itself draws it at its full height, including the part that is
        // scrolled out of the window.
        shown->screen->bottomContainerView()->grab().save(
            folder.filePath(u"details-"_qs + name + u"-card.png"_qs));
        return shown;
    }

private:
    // Held by reference, so the library has to outlive this object.
    DetailsLibrary& m_library;
};

// Sets only title and state and leaves the other fields at their defaults. The title-only test
// relies on that to find its sections hidden.
Book titled(const QString& id, const QString& title, BookState state) {
    Book book(id, nullptr);
    book.title = title;
    book.state = state;
    return book;
}

} // namespace

TEST_F(DetailsScreen, BookWithEverything) {
    DetailsLibrary library;
    const Series series(QStringLiteral("s1"), QStringLiteral("Dune Chronicles"));
    // A second book with the same series, stored before the main one, so that the strip has
    // something to show.
    Book other = titled(QStringLiteral("B2"), QStringLiteral("Dune Messiah"), BookState::library);
    other.series = series;
    other.setImage(coverImage(QColor(150, 60, 30), QStringLiteral("Dune Messiah")));
    library.addBook(other);

    Book book = titled(QStringLiteral("B1"), QStringLiteral("Dune"), BookState::library);
    book.authorList = {Author(QStringLiteral("a1"), QStringLiteral("Frank"), QStringLiteral("Herbert"))};
    book.categoryList = {Category(QStringLiteral("c1"), QStringLiteral("Science fiction")),
                         Category(QStringLiteral("c2"), QStringLiteral("Classics"))};
    book.averageRating = 4.3;
    book.language = QStringLiteral("en");
    book.publisher = QStringLiteral("Chilton Books");
    book.isbn13 = QStringLiteral("9780441013593");
    book.releaseDate = QDateTime(QDate(1965, 8, 1), QTime(12, 0), QTimeZone::utc());
    // Paragraphs, nested inline tags, an entity and an image tag in one text. The checks below
    // want the plain words at the start and no angle bracket left anywhere.
    book.description =
        QStringLiteral("<p>Set on the desert planet <b>Arrakis</b>, <i>Dune</i> is the story of "
                       "Paul Atreides &amp; his family.</p><img src=\"http://127.0.0.1:9/x.png\">"
                       "<p>A stunning blend of adventure and mysticism.</p>");
    book.pageCount = 412;
    book.readStatus = ReadStatus::reading;
    book.startReadingDate = march(2);
    // A dark colour, a light one and none at all, the last with markup in its name. Nothing below
    // asserts on them, so they matter for the pictures; TagColours checks the colour rules.
    book.tagList = {Tag(QStringLiteral("t1"), QStringLiteral("Favourite"), QColor(20, 40, 120), 0),
                    Tag(QStringLiteral("t2"), QStringLiteral("Re-read"), QColor(250, 220, 90), 0),
                    Tag(QStringLiteral("t3"), QStringLiteral("<b>Book club</b>"), std::nullopt, 0)};
    book.series = series;
    // Three quotes, one more than the list shows at first; see the size check below.
    book.quoteList = {
        QStringLiteral("Fear is the mind-killer."),
        QStringLiteral("I must not fear. Fear is the little-death that brings total obliteration."),
        QStringLiteral("The mystery of life isn't a problem to solve, but a reality to experience.")};
    book.loaned = Contact(QStringLiteral("k1"), QStringLiteral("Ada"), QStringLiteral("Lovelace"), 1);
    book.loanedDate = march(10);
    book.personalComment = QStringLiteral("The best world-building I have read.");
    book.googleBookUrlString = QStringLiteral("https://books.google.com/books?id=B1");
    book.goodreadsUrlString = QStringLiteral("https://www.goodreads.com/book/show/234225");
    book.setImage(coverImage(QColor(200, 120, 40), QStringLiteral("DUNE")));
    library.addBook(book);
    int pages = 0;
    // Pages are cumulative. The seven days add 26, 32, 38, 44, 50, 56 and 62, giving 26, 58, 96,
    // 140, 190, 246 and finally 308, the page the percentage is worked out from.
    for (int day = 2; day <= 14; day += 2) {
        pages += 20 + day * 3;
        library.addProgress(
            Progress(QStringLiteral("p%1").arg(day), QStringLiteral("B1"), march(day), 0, pages));
    }

    Rendering rendering(library);
    // The copy is read back from the library because the progress entries were added there; the
    // local book never received them. The result is dereferenced unchecked, so the book must have
    // been stored first.
    auto shown = rendering.render(*library.stored(QStringLiteral("B1")), QStringLiteral("full"),
                                  [](DetailsViewController& screen) {
                                      // The tap opens the editor instead of the page-count prompt,
                                      // because this book has a page count. The statistics are
                                      // then expanded so that the card picture contains them.
                                      screen.progressDidTap();
                                      screen.editProgressView()->statisticsShowMoreDidTap();
                                  });
    DetailsViewController& screen = *shown->screen;
    EXPECT_EQ(screen.titleTextView()->text(), QStringLiteral("Dune"));
    // Plain text keeps a title containing markup from being interpreted by the label.
    EXPECT_EQ(screen.titleTextView()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(screen.editProgressView()->isHidden());
    // 308 / 412 is 0.7476, so the label rounds to the nearest percent; cutting off the decimals
    // would give 74.
    EXPECT_EQ(screen.progressLabel()->text(), QStringLiteral("75%")); // 308 of 412 pages
    EXPECT_FALSE(screen.seriesListContainerView()->isHidden());
    // Two stored books share the series, but the book on screen is left out of its own strip.
    EXPECT_EQ(screen.seriesBookListView()->snapshot().numberOfItems(), 1);
    EXPECT_FALSE(screen.lendLabel()->isHidden());
    // Borrower and loan date share one label, separated by a line break.
    EXPECT_EQ(screen.lendLabel()->text(), QStringLiteral("Ada Lovelace\nMarch 10, 2024"));
    EXPECT_TRUE(
        screen.descriptionTextView()->text().startsWith(QStringLiteral("Set on the desert planet Arrakis")));
    EXPECT_FALSE(screen.descriptionTextView()->text().contains(QLatin1Char('<')));
    // Two of the three quotes are listed until the reader asks for more.
    EXPECT_EQ(screen.quotesListView()->shownItems().size(), 2);
    EXPECT_FALSE(screen.googleBookButton()->isHidden());
    // The two state buttons mirror each other: the one for the book's current list is filled and
    // the other shrinks to its icon. The wishlist test has them swapped, and a book in no list
    // gets two outlined ones.
    EXPECT_EQ(screen.bookButton()->look(), BookStateButton::Look::filled);
    EXPECT_EQ(screen.bookmarkButton()->look(), BookStateButton::Look::iconOnly);
}

TEST_F(DetailsScreen, BookWithNothingButATitle) {
    DetailsLibrary library;
    Rendering rendering(library);
    // This book is rendered without being added to the library, as one found online would be.
    auto shown =
        rendering.render(titled(QStringLiteral("F1"), QStringLiteral("A Book Found Online"), BookState::none),
                         QStringLiteral("title-only"));
    DetailsViewController& screen = *shown->screen;
    // The element type is spelled out because the accessors return pointers to different widget
    // classes, from which no common type would be deduced. isHidden() reads the widget's own flag,
    // so a section merely scrolled out of sight does not count as hidden.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             screen.authorsTextView(), screen.categoriesTextView(), screen.starView(), screen.tagListView(),
             screen.seriesListView(), screen.infoStackView(), screen.descriptionContainerView(),
             screen.publisherContainerView(), screen.isbnContainerView(), screen.quotesListView(),
             screen.lendContainerView(), screen.personalCommentContainerView(),
             screen.seriesListContainerView(), screen.googleBookButton(), screen.goodreadsButton()})
        EXPECT_TRUE(hidden->isHidden()) << hidden->metaObject()->className();
    EXPECT_EQ(screen.bookButton()->look(), BookStateButton::Look::outlined);
    EXPECT_EQ(screen.bookmarkButton()->look(), BookStateButton::Look::outlined);
    // A book in no list cannot be edited, so only sharing is offered. The wishlist test, whose
    // book is in a list, expects "edit" as well.
    EXPECT_EQ(shown->rightItems(), (std::vector<QString>{"share"}));
    // The cover is the generated placeholder.
    EXPECT_TRUE(screen.loadingImageView()->image().has_value());
}

TEST_F(DetailsScreen, WishlistBook) {
    DetailsLibrary library;
    Book book =
        titled(QStringLiteral("W1"), QStringLiteral("The Left Hand of Darkness"), BookState::wishlist);
    book.authorList = {Author(QStringLiteral("a1"), QStringLiteral("Ursula K."), QStringLiteral("Le Guin"))};
    book.averageRating = 4.1;
    book.publisher = QStringLiteral("Ace Books");
    book.pageCount = 304;
    book.description = QStringLiteral("A lone human ambassador is sent to Winter, an alien world whose "
                                      "inhabitants can choose — and change — their gender.");
    book.setImage(coverImage(QColor(40, 70, 110), QStringLiteral("The Left Hand of Darkness")));
    library.addBook(book);
    Rendering rendering(library);
    auto shown = rendering.render(book, QStringLiteral("wishlist"));
    DetailsViewController& screen = *shown->screen;
    EXPECT_EQ(screen.bookButton()->look(), BookStateButton::Look::iconOnly);
    EXPECT_EQ(screen.bookmarkButton()->look(), BookStateButton::Look::filled);
    // Comment and quotes appear although this book has neither: for these two panels the book's
    // state decides, not whether there is a value. TapsReachThePresenter checks the opposite case,
    // a book in no list.
    EXPECT_FALSE(screen.personalCommentContainerView()->isHidden());
    EXPECT_FALSE(screen.quotesListView()->isHidden());
    EXPECT_EQ(shown->rightItems(), (std::vector<QString>{"edit", "share"}));
    EXPECT_EQ(screen.pagesLabel()->text(), QStringLiteral("304"));
    // No release date was set, so the year is missing from the info row while the page count
    // beside it is shown.
    EXPECT_TRUE(screen.yearContainerView()->isHidden());
}

TEST_F(DetailsScreen, BookInASeriesWithThreeOthers) {
    DetailsLibrary library;
    const Series series(QStringLiteral("s9"), QStringLiteral("Earthsea"));
    const std::vector<std::pair<QString, QColor>> others = {
        {QStringLiteral("The Tombs of Atuan"), QColor(30, 110, 90)},
        {QStringLiteral("The Farthest Shore"), QColor(120, 40, 90)},
        {QStringLiteral("Tehanu"), QColor(60, 60, 140)}};
    // Incremented before use, so the other books become E1 to E3 and stay clear of E0, the book on
    // screen.
    int index = 0;
    for (const auto& [title, colour] : others) {
        Book other = titled(QStringLiteral("E%1").arg(++index), title, BookState::library);
        other.series = series;
        other.setImage(coverImage(colour, title));
        library.addBook(other);
    }
    Book book = titled(QStringLiteral("E0"), QStringLiteral("A Wizard of Earthsea"), BookState::library);
    book.series = series;
    book.authorList = {Author(QStringLiteral("a1"), QStringLiteral("Ursula K."), QStringLiteral("Le Guin"))};
    book.setImage(coverImage(QColor(20, 90, 140), QStringLiteral("A Wizard of Earthsea")));
    library.addBook(book);
    Rendering rendering(library);
    auto shown = rendering.render(book, QStringLiteral("series"));
    DetailsViewController& screen = *shown->screen;
    // At 100 pixels each, three covers need about half of the 600 pixel window, so all of them
    // have live cells without scrolling. The book on screen is not among them.
    ASSERT_EQ(screen.seriesBookListView()->visibleCells().size(), 3u);
    EXPECT_EQ(screen.seriesListView()->tagViews().size(), 1u);
    EXPECT_EQ(screen.seriesListView()->tagViews().front()->title(), QStringLiteral("Earthsea"));
    EXPECT_EQ(screen.seriesBookListView()->itemSize(), QSize(100, 150));

    // A tap on a cover goes to the presenter, which asks the coordinator for that book.
    auto recording = std::make_shared<RecordingPresenter>();
    // The presenter is swapped on a screen that is already showing. The recorder is never
    // attached, which is why the list below holds the tap alone and no "attach".
    screen.presenter = recording;
    screen.seriesBookListView()->didSelectItem(1);
    EXPECT_EQ(recording->calls, QStringList{"seriesBook"});
}

TEST_F(DetailsScreen, EmptyValuesHideTheirSections) {
    auto presenter = std::make_shared<RecordingPresenter>();
    Shown shown(presenter);
    DetailsViewController& screen = *shown.screen;
    // Showing the screen attaches the presenter exactly once and asks nothing else of it.
    EXPECT_EQ(presenter->calls, QStringList{"attach"});
    using Setter = void (DetailsViewController::*)(const std::optional<QString>&);
    struct Case {
        // The setters in the table share one signature, so a single member pointer type covers
        // them and the loop can treat them alike.
        Setter set;
        // The widget whose hidden flag is checked: for title, authors and categories the text
        // itself, for the others the panel around it.
        QWidget* container;
    };
    const std::vector<Case> cases = {
        {&DetailsViewController::setTitle, screen.titleTextView()},
        {&DetailsViewController::setAuthors, screen.authorsTextView()},
        {&DetailsViewController::setCategories, screen.categoriesTextView()},
        {&DetailsViewController::setPublisher, screen.publisherContainerView()},
        {&DetailsViewController::setIsbn, screen.isbnContainerView()},
        {&DetailsViewController::setDescription, screen.descriptionContainerView()},
        {&DetailsViewController::setYear, screen.yearContainerView()},
        {&DetailsViewController::setLanguage, screen.languageContainerView()},
        {&DetailsViewController::setPages, screen.pagesContainerView()},
    };
    // A null string and an absent value both have to hide the section. A real value is set again
    // between the two, because otherwise the second check would pass on what the first one left
    // behind.
    for (const Case& test : cases) {
        (screen.*test.set)(QStringLiteral("<b>value</b>"));
        EXPECT_FALSE(test.container->isHidden());
        (screen.*test.set)(QString());
        EXPECT_TRUE(test.container->isHidden());
        (screen.*test.set)(QStringLiteral("value"));
        (screen.*test.set)(std::nullopt);
        EXPECT_TRUE(test.container->isHidden());
    }
    // The info row shows while any of its three values does.
    EXPECT_TRUE(screen.infoStackView()->isHidden());
    // The loop has left all three values unset. One value is enough to bring the row back, with
    // the year still hidden inside it, and removing that value takes the row away again.
    screen.setLanguage(QStringLiteral("FR"));
    EXPECT_FALSE(screen.infoStackView()->isHidden());
    EXPECT_TRUE(screen.yearContainerView()->isHidden());
    screen.setLanguage(std::nullopt);
    EXPECT_TRUE(screen.infoStackView()->isHidden());

    // Descriptions: HTML as its text; HTML without text leaves the panel shown and empty.
    screen.setDescription(QStringLiteral("<p>One &amp; <script>alert(1)</script>two</p>"));
    EXPECT_FALSE(screen.descriptionTextView()->text().contains(QLatin1Char('<')));
    EXPECT_EQ(screen.descriptionTextView()->textFormat(), Qt::PlainText);
    // Whether the panel shows is decided by the raw value, which is not empty here, and not by the
    // text extracted from it.
    screen.setDescription(QStringLiteral("<p></p>"));
    EXPECT_FALSE(screen.descriptionContainerView()->isHidden());
    EXPECT_TRUE(screen.descriptionTextView()->text().isEmpty());
    // An opening bracket that never closes does not make the text HTML, so it is shown unchanged,
    // bracket included.
    screen.setDescription(QStringLiteral("Plain <notatag text"));
    EXPECT_EQ(screen.descriptionTextView()->text(), QStringLiteral("Plain <notatag text"));

    // Zero stands for no rating, so it hides the stars rather than showing five empty ones.
    screen.setRating(0);
    EXPECT_TRUE(screen.starView()->isHidden());
    screen.setRating(3.5);
    EXPECT_FALSE(screen.starView()->isHidden());
    screen.setPersonalComment(QString());
    EXPECT_FALSE(screen.personalCommentTextView()->newText());
}

// The head of the card (title to series chip) is a panel of its own: while it shows nothing it leaves no
// gap, so the state buttons stand at the card's top inset, and its first line pushes them down.
TEST_F(DetailsScreen, EmptyHeadLeavesNoGap) {
    Shown shown(std::make_shared<RecordingPresenter>());
    DetailsViewController& screen = *shown.screen;
    QWidget* card = screen.bottomContainerView();
    // Gives the top of the buttons in the card's own coordinates, so the scroll position does not
    // matter. The layout is activated explicitly, as the position could otherwise still be that
    // from before the last change.
    const auto buttonsTop = [&] {
        settle();
        card->layout()->activate();
        return screen.bookButton()->mapTo(card, QPoint(0, 0)).y();
    };
    EXPECT_EQ(buttonsTop(), 24);
    screen.setRating(4);
    // The bound is 40 and strict: the row of stars has to take up height of its own, and a shift
    // of 16 alone would not pass.
    EXPECT_GT(buttonsTop(), 24 + 16);
    screen.setRating(0);
    // Back to exactly 24, so a row that was shown and hidden again leaves nothing behind.
    EXPECT_EQ(buttonsTop(), 24);
    screen.setTitle(QStringLiteral("Dune"));
    // Kept as the base for the next step, where the series chip has to push the buttons down by
    // more than another 16.
    const int withTitle = buttonsTop();
    EXPECT_GT(withTitle, 24 + 16);
    screen.setSeries(Series(QStringLiteral("s"), QStringLiteral("Dune")), {});
    EXPECT_GT(buttonsTop(), withTitle + 16);
}

TEST_F(DetailsScreen, TagColours) {
    Shown shown(std::make_shared<RecordingPresenter>());
    DetailsViewController& screen = *shown.screen;
    screen.setTags({Tag(QStringLiteral("1"), QStringLiteral("No colour"), std::nullopt, 0),
                    Tag(QStringLiteral("2"), QStringLiteral("Dark"), QColor(20, 20, 60), 0),
                    Tag(QStringLiteral("3"), QStringLiteral("Light"), QColor(250, 240, 200), 0)});
    // An assertion, because the checks below index the first three views.
    ASSERT_EQ(screen.tagListView()->tagViews().size(), 3u);
    const auto& views = screen.tagListView()->tagViews();
    // A tag without a colour falls back to the default green. The text colour follows from the
    // background actually used, so the fallback gets white text like the dark tag, and the light
    // tag gets black.
    EXPECT_EQ(views[0]->tagBackgroundColor(), Colors::darkGreen());
    EXPECT_EQ(views[0]->textColor(), QColor(Qt::white)) << "the default green is dark";
    EXPECT_EQ(views[1]->textColor(), QColor(Qt::white));
    EXPECT_EQ(views[2]->textColor(), QColor(Qt::black));
    EXPECT_GT(screen.tagListView()->cornerRadius(), 0);
    screen.setTags({});
    EXPECT_TRUE(screen.tagListView()->isHidden());
}

TEST_F(DetailsScreen, SeriesChipAndStrip) {
    Shown shown(std::make_shared<RecordingPresenter>());
    DetailsViewController& screen = *shown.screen;
    const Series series(QStringLiteral("s"), QStringLiteral("Discworld"));
    // A series with no other books shows its chip alone; the strip needs at least one book.
    screen.setSeries(series, {});
    EXPECT_FALSE(screen.seriesListView()->isHidden());
    EXPECT_TRUE(screen.seriesListContainerView()->isHidden());
    screen.setSeries(series,
                     {titled(QStringLiteral("a"), QStringLiteral("Mort"), BookState::library),
                      titled(QStringLiteral("b"), QStringLiteral("Guards! Guards!"), BookState::library)});
    EXPECT_FALSE(screen.seriesListContainerView()->isHidden());
    EXPECT_EQ(screen.seriesBookListView()->snapshot().numberOfItems(), 2);
    // Without a series neither the chip nor the strip of the old series stays.
    screen.setSeries(std::nullopt, {});
    EXPECT_TRUE(screen.seriesListView()->isHidden());
    EXPECT_TRUE(screen.seriesListContainerView()->isHidden());
    // The strip is emptied as well as hidden, so the old covers cannot reappear when it is shown
    // again.
    EXPECT_EQ(screen.seriesBookListView()->snapshot().numberOfItems(), 0);
}

TEST_F(DetailsScreen, RingAndPercent) {
    Shown shown(std::make_shared<RecordingPresenter>());
    DetailsViewController& screen = *shown.screen;
    struct Case {
        // The value handed to setProgress(), where 1 means finished.
        double fraction;
        const char* label;
        // What the ring must hold afterwards: the fraction limited to 0 through 1. 1.7 becomes 1
        // and -0.3 becomes 0. NaN and infinity count as no progress, so infinity gives 0 and not a
        // full ring.
        double ring;
    };
    for (const Case& test : std::vector<Case>{{0.42, "42%", 0.42},
                                              {std::numeric_limits<double>::quiet_NaN(), "0%", 0},
                                              {std::numeric_limits<double>::infinity(), "0%", 0},
                                              {1.7, "100%", 1},
                                              {-0.3, "0%", 0}}) {
        SCOPED_TRACE(test.label);
        screen.setProgress(test.fraction);
        EXPECT_EQ(screen.progressLabel()->text(), QString::fromLatin1(test.label));
        EXPECT_DOUBLE_EQ(screen.progressView()->progress(), test.ring);
    }
}

TEST_F(DetailsScreen, CoverAndCardFollowTheScroll) {
    struct Cover {
        double offset;
        double height;
    };
    // With a full height of 300 the values fit 1 - offset / 300, never below one half: 75 gives
    // 0.75 and 225 pixels, 150 gives 0.5, and 400 stays at 0.5. There is no cap in the other
    // direction: pulling down by 60 gives 1.2 and a cover of 360.
    for (const Cover& test : std::vector<Cover>{{0, 300}, {75, 225}, {150, 150}, {400, 150}, {-60, 360}})
        EXPECT_DOUBLE_EQ(DetailsViewController::coverFactor(test.offset) * 300, test.height) << test.offset;
    struct Card {
        int rootHeight;
        int top;
    };
    // The values fit a quarter of the root height but no less than 242. A quarter of 600 would be
    // 150, so 242 holds; 968 is where the two meet; 1200 gives 300.
    for (const Card& test : std::vector<Card>{{600, 242}, {968, 242}, {1200, 300}})
        EXPECT_EQ(DetailsViewController::cardTopDistance(test.rootHeight), test.top) << test.rootHeight;

    auto presenter = std::make_shared<RecordingPresenter>();
    Shown shown(presenter, QSize(600, 700));
    DetailsViewController& screen = *shown.screen;
    // Every nine of the 3000 letters become twelve characters. That makes 333 replacements and
    // 3999 characters in all, with spaces where the text can wrap into many lines.
    screen.setDescription(
        QString(3000, QLatin1Char('x')).replace(QStringLiteral("xxxxxxxxx"), QStringLiteral("lorem ipsum ")));
    screen.setBookState(BookState::library);
    settle();
    QScrollBar* scroll = screen.scrollArea()->verticalScrollBar();
    // A scroll bar clamps values beyond its maximum, so with a shorter range the jump to 1000
    // below would stop early and the test would check the wrong place.
    ASSERT_GT(scroll->maximum(), 1200);
    scroll->setValue(75);
    EXPECT_DOUBLE_EQ(screen.coverHeightConstant(), 225);
    // The widget has its new height at once, with no settling in between, so the cover follows the
    // scroll bar directly.
    EXPECT_EQ(screen.loadingImageView()->height(), 225);
    // There is no edit button even though the book is in the library: the presenter asks for it,
    // and the recorder does not.
    EXPECT_EQ(shown.rightItems(), (std::vector<QString>{"share"}));

    // Once the state buttons scrolled away, compact ones join the bar: the wishlist's, then the library's.
    scroll->setValue(1000);
    EXPECT_DOUBLE_EQ(screen.coverHeightConstant(), 150);
    EXPECT_EQ(shown.rightItems(), (std::vector<QString>{"share", "wishlist", "library"}));
    const auto library = screen.bookBarButtonItem();
    // Changed while the compact items are in the bar. The items must stay the same objects, so the
    // one held above still works when triggered below.
    screen.setBookState(BookState::wishlist);
    EXPECT_EQ(screen.bookBarButtonItem(), library) << "a state change only swaps their images";
    library->trigger();
    EXPECT_EQ(presenter->calls.last(), QStringLiteral("library"));
    scroll->setValue(0);
    EXPECT_EQ(shown.rightItems(), (std::vector<QString>{"share"}));
    // The compact item is dropped at the top of the page, not just taken out of the bar.
    EXPECT_FALSE(screen.bookBarButtonItem());
}

TEST_F(DetailsScreen, BarButtonsAndKeyCommands) {
    auto presenter = std::make_shared<RecordingPresenter>();
    Shown shown(presenter);
    DetailsViewController& screen = *shown.screen;

    // Asked for twice on purpose: the second call must not add a second edit button.
    screen.setEditButtonVisible(true);
    screen.setEditButtonVisible(true);
    EXPECT_EQ(shown.rightItems(), (std::vector<QString>{"edit", "share"}));
    // Held for comparison: showing the button again after hiding it has to create a new item, not
    // bring this one back.
    const auto first = screen.editBarButtonItem();
    screen.setEditButtonVisible(false);
    EXPECT_EQ(shown.rightItems(), (std::vector<QString>{"share"}));
    screen.setEditButtonVisible(true);
    EXPECT_NE(screen.editBarButtonItem(), first);
    EXPECT_EQ(shown.rightItems(), (std::vector<QString>{"edit", "share"}));

    struct Case {
        DetailsDismissButtonMode mode;
        // The keys the presenter would offer in this mode. Edit has to come last, because the
        // expected calls below are built on that order.
        std::vector<KeyAction> keys;
        // The system item the left button must use, or none where the button has a look or title
        // of its own.
        platform::BarButtonItem::SystemItem system;
        QString title;
    };
    const std::vector<Case> cases = {
        {DetailsDismissButtonMode::save,
         {KeyAction::save, KeyAction::deleteItem, KeyAction::edit},
         platform::BarButtonItem::SystemItem::save,
         QString()},
        {DetailsDismissButtonMode::close,
         {KeyAction::dismiss, KeyAction::deleteItem, KeyAction::edit},
         platform::BarButtonItem::SystemItem::none,
         QString()},
        {DetailsDismissButtonMode::deleteItem,
         {KeyAction::deleteItem, KeyAction::edit},
         platform::BarButtonItem::SystemItem::none,
         QStringLiteral("Delete")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(int(test.mode));
        // The keys are set before the mode changes, so the screen finds the matching set whenever
        // it asks for them.
        presenter->actions = test.keys;
        screen.setDismissButton(test.mode);
        // Each mode replaces the button of the one before; they must not pile up on the left.
        ASSERT_EQ(screen.navigationItem().leftBarButtonItems().size(), 1u);
        const auto item = screen.dismissBarButtonItem();
        EXPECT_EQ(screen.navigationItem().leftBarButtonItems().front(), item);
        EXPECT_EQ(item->systemItem(), test.system);
        EXPECT_EQ(item->title(), test.title);
        // Every command of the three and the left button run the one action; edit runs edit.
        presenter->calls.clear();
        const auto commands = screen.keyCommands();
        ASSERT_EQ(commands.size(), test.keys.size());
        for (const auto& command : commands)
            command.action();
        item->trigger();
        // One "dismiss" for each key except edit, then "edit", then the "dismiss" of the left
        // button. Save mode with its three keys gives dismiss, dismiss, edit, dismiss; delete mode
        // with two gives dismiss, edit, dismiss.
        QStringList expected(int(test.keys.size()) - 1, QStringLiteral("dismiss"));
        expected << QStringLiteral("edit") << QStringLiteral("dismiss");
        EXPECT_EQ(presenter->calls, expected);
    }
    // Without a presenter there are no commands and taps do nothing.
    screen.tearDown();
    EXPECT_TRUE(screen.keyCommands().empty());
    // Passes by not crashing: the handler has to cope with a missing presenter.
    screen.dismissDidTap();
}

TEST_F(DetailsScreen, PageCountPromptAndEditor) {
    auto presenter = std::make_shared<RecordingPresenter>();
    Shown shown(presenter);
    DetailsViewController& screen = *shown.screen;

    // Without a page count the panel asks for one and never opens the editor.
    screen.progressDidTap();
    auto alert = std::dynamic_pointer_cast<platform::AlertController>(screen.presentedViewController());
    // The alert is used through this pointer from here on, so the test stops if something else, or
    // nothing, was presented.
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Pages"));
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->actions().size(), 2u);
    EXPECT_TRUE(screen.editProgressView()->isHidden());
    alert->textFields().front()->setText(QStringLiteral("350"));
    // Returns whether the alert had such an action. The settling after it lets the alert close, so
    // that the next tap can present a new one.
    EXPECT_TRUE(alert->chooseAction(QStringLiteral("Save")));
    settle();
    // Return in the field saves as well.
    screen.progressDidTap();
    alert = std::dynamic_pointer_cast<platform::AlertController>(screen.presentedViewController());
    ASSERT_TRUE(alert);
    alert->textFields().front()->setText(QStringLiteral("420"));
    // The event lives on the stack, which is fine with sendEvent(): it delivers the event before
    // returning and does not take ownership, unlike postEvent().
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(alert->textFields().front(), &enter);
    settle();
    EXPECT_FALSE(alert->isPresented());
    // Zero, a negative number, letters, nothing, digits followed by a letter, and a number too
    // large for 64 bits. None may reach the presenter, so the two counts saved through the prompt
    // remain the only ones.
    for (const char* refused : {"0", "-3", "abc", "", "12a", "99999999999999999999"})
        screen.pageCountPromptDidSave(QString::fromLatin1(refused));
    EXPECT_EQ(presenter->pageCounts, (std::vector<qint64>{350, 420}));

    // With a page count the panel opens and closes the editor.
    screen.editProgressView()->setValue(10, 350);
    screen.progressDidTap();
    EXPECT_FALSE(screen.editProgressView()->isHidden());
    screen.progressDidTap();
    EXPECT_TRUE(screen.editProgressView()->isHidden());

    // The editor's changes go to the presenter.
    screen.editProgressView()->updateValue(20);
    // Between them, the new page and the click must report a page, a status and a start date.
    // Their order and any further calls are left open, hence contains() instead of a full
    // comparison.
    screen.editProgressView()->readStatusView()->readingButton()->click();
    EXPECT_TRUE(presenter->calls.contains(QStringLiteral("page")));
    EXPECT_TRUE(presenter->calls.contains(QStringLiteral("status")));
    EXPECT_TRUE(presenter->calls.contains(QStringLiteral("start")));
}

TEST_F(DetailsScreen, TapsReachThePresenter) {
    auto presenter = std::make_shared<RecordingPresenter>();
    Shown shown(presenter);
    DetailsViewController& screen = *shown.screen;
    // A book in a list is needed for the loan and quote panels, and the tags and the series
    // provide the chips that are pressed below.
    screen.setBookState(BookState::library);
    screen.setTags({Tag(QStringLiteral("1"), QStringLiteral("Tag"), std::nullopt, 0)});
    screen.setSeries(Series(QStringLiteral("s"), QStringLiteral("Series")), {});
    screen.setGoogleBookButtonHidden(false);
    // Removes "attach", so that the final comparison holds the taps alone.
    presenter->calls.clear();
    screen.bookButton()->click();
    screen.bookmarkButton()->click();
    screen.lendButton()->click();
    screen.googleBookButton()->click();
    // The handler is run directly with the chip as its argument, in place of a simulated mouse
    // press.
    screen.tagListView()->tagPressed(screen.tagListView()->tagViews().front());
    screen.seriesListView()->tagPressed(screen.seriesListView()->tagViews().front());
    screen.quotesListView()->addButton()->click();
    screen.shareBarButtonItem()->trigger();
    // One call per tap, in the order of the taps, so a button wired to the wrong action or firing
    // twice shows up here.
    EXPECT_EQ(presenter->calls,
              (QStringList{"library", "wishlist", "loan", "google", "tags", "series", "addQuote", "share"}));

    screen.setLoan(QStringLiteral("Ada"));
    EXPECT_FALSE(screen.lendLabel()->isHidden());
    screen.setLoan(std::nullopt);
    EXPECT_TRUE(screen.lendLabel()->isHidden());

    // Books in no list show neither comment, quotes nor loan.
    screen.setBookState(BookState::none);
    EXPECT_TRUE(screen.personalCommentContainerView()->isHidden());
    EXPECT_TRUE(screen.quotesListView()->isHidden());
    EXPECT_TRUE(screen.lendContainerView()->isHidden());
}

// "Save Cover Image…" writes where the user chose, never through a link there nor over a folder, FIFO,
// socket or device: the alert names the place and says what is there, and nothing there changes.
TEST_F(DetailsScreen, SavingTheCoverWritesOnlyANewOrRegularFile) {
    Shown shown(std::make_shared<RecordingPresenter>());
    DetailsViewController& screen = *shown.screen;
    const ShareItems items{QStringLiteral("Dune"), coverImage(Qt::red, QStringLiteral("Dune"))};
    const testsupport::OutputPathCases places;
    for (const testsupport::OutputPathCase& place : places.cases()) {
        SCOPED_TRACE(place.name.toStdString());
        // Taken anew for each place, since a successful save before this one has changed the
        // files.
        auto before = places.snapshot();
        screen.saveShareImage(items, place.path);
        // A null pointer means that no alert is showing, which is the expected result of a
        // successful save.
        auto alert = std::dynamic_pointer_cast<platform::AlertController>(screen.presentedViewController());
        if (place.outcome == testsupport::OutputPathCase::Outcome::written) {
            EXPECT_FALSE(alert);
            // Reading the file back proves that a complete picture was written, not just that a
            // file exists.
            EXPECT_EQ(QImage(place.path).size(), items.image->size());
            // The place itself may have changed, so it is left out on both sides; the rest has to
            // be exactly as before.
            before.erase(place.path.toStdString());
            EXPECT_EQ(places.snapshotWithout(place), before);
            continue;
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), platform::Localized::string(QStringLiteral("ShareSaveImageFailed")));
        const QString message = alert->message().value_or(QString());
        EXPECT_TRUE(message.contains(place.path) && message.contains(place.kind)) << message.toStdString();
        // On a refusal the full snapshots are compared, the place included.
        EXPECT_EQ(places.snapshot(), before);
        // The alert has to be closed before the next round, which would otherwise find this one
        // still presented and take it for its own.
        ASSERT_TRUE(alert->chooseAction(platform::Localized::string(QStringLiteral("Done"))));
        settle();
    }
}

TEST_F(DetailsScreen, Sharing) {
    Shown shown(std::make_shared<RecordingPresenter>());
    DetailsViewController& screen = *shown.screen;
    // Text without a picture: the menu keeps both entries, and the one that saves the cover is
    // disabled.
    screen.presentShareSheet({QStringLiteral("Dune\n\nSent with Shelvara"), std::nullopt});
    ASSERT_TRUE(screen.shareMenu());
    const auto actions = screen.shareMenu()->actions();
    // An assertion, because both actions are reached by index below.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_FALSE(actions[1]->isEnabled()) << "no picture to save";
    actions[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Dune\n\nSent with Shelvara"));

    const QString path = QDir(testsupport::makeTempDir()).filePath(QStringLiteral("cover.png"));
    screen.saveShareImage({QStringLiteral("Dune"), coverImage(Qt::red, QStringLiteral("Dune"))}, path);
    EXPECT_FALSE(QImage(path).isNull());

    struct Case {
        const char* title;
        const char* file;
    };
    for (const Case& test : std::vector<Case>{{"Dune", "Dune.png"},
                                              {"../../etc/passwd", "etc passwd.png"},
                                              {"Crème brûlée: a/b\\c", "Crème brûlée a b c.png"},
                                              {"", "Cover.png"},
                                              {"???", "Cover.png"}})
        EXPECT_EQ(DetailsViewController::shareImageFileName(QString::fromUtf8(test.title)),
                  QString::fromUtf8(test.file))
            << test.title;
}

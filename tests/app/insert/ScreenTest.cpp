/*
 * Drives the book form, its controls, its pickers and the cover editor through real widgets, then
 * checks three places against each other: what the widgets show, what the form presenter's new
 * book holds and what the store keeps. The InsertScreens tests render whole screens to picture
 * files, InsertControls work on parts of the form, and InsertFlow follows coordinators from
 * opening to end. Actions are mostly direct calls to the methods a click would reach. Results
 * often arrive later, so a test drains the main queue or waits before it looks. A flow has ended
 * when its coordinator is gone from its parent's children.
 */
#include "CaptureFixture.h"
#include "InsertFixture.h"
#include "app/details/DetailCoordinator.h"
#include "app/details/DetailsViewController.h"
#include "app/details/NewBookDetailsPresenter.h"
#include "app/insert/BookInsertPresenter.h"
#include "app/insert/BookInsertViewController.h"
#include "app/insert/DatePickerButton.h"
#include "app/insert/InsertCoordinator.h"
#include "app/insert/RatingView.h"
#include "app/insert/ReadView.h"
#include "app/insert/SelectBookLanguagePresenter.h"
#include "app/insert/capture/CropImageView.h"
#include "app/insert/capture/ImageEditingCoordinator.h"
#include "app/insert/capture/ImageEditingViewController.h"
#include "app/lists/NavigateCoordinator.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/controls/BubbleListView.h"
#include "app/shell/controls/LinkButton.h"
#include "app/shell/controls/PlaceholderView.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/controls/StarView.h"
#include "app/shell/controls/TagView.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/taxonomy/AuthorAddingCoordinator.h"
#include "app/taxonomy/CategoryAddingCoordinator.h"
#include "app/taxonomy/SeriesAddingCoordinator.h"
#include "app/taxonomy/TaggingCoordinator.h"
#include "kit/model/ImageHelpers.h"
#include "kit/model/Preferences.h"
#include "kit/remote/Fixtures.h"
#include "kit/remote/RemoteSettings.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertController.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QTextCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace inserttest;

namespace {

// Returns nothing because ASSERT_TRUE needs a void function; a failed assertion leaves only this
// helper and the calling test goes on. The queue is drained first so that updates still waiting
// there are in the picture. The picture is for looking at: it is checked for not being null, never
// compared with a reference.
void save(QWidget* widget, const QString& name) {
    testsupport::drainMainQueue();
    ASSERT_TRUE(widget);
    const QImage image = widget->grab().toImage();
    EXPECT_FALSE(image.isNull());
    image.save(QDir(testsupport::outputDir()).filePath(name));
}

// Keeps a copy of each saved book, so a test can wait for the list to fill and then compare
// fields. The report of a deleted book leaves no trace here, so a wait for a saved book would run
// out in that case.
struct Listener : InsertCoordinatorDelegate {
    std::vector<Book> saved;
    void didSaveBook(const Book& book) override { saved.push_back(book); }
    void didFindBookDeleted() override {}
};

// The cover editor the form's flow runs, if any.
std::shared_ptr<ImageEditingCoordinator> runningEditor(InsertCoordinator& coordinator) {
    // The flow's children can be pickers as well as the editor, so the cast finds the right kind
    // and skips the others.
    for (const auto& child : coordinator.childCoordinators())
        if (auto editor = std::dynamic_pointer_cast<ImageEditingCoordinator>(child))
            return editor;
    // Null means both "not opened yet" and "already ended". Tests poll for a pointer after
    // starting the editor and for null after saving or closing it.
    return nullptr;
}

// Colours equal but for what JPEG compression changes.
bool near(const QColor& a, const QColor& b) {
    // Each channel may differ by 12, bounds included. For an expected (40, 60, 90), a pixel of
    // (52, 48, 90) passes and (53, 60, 90) fails. Alpha is not compared.
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
           std::abs(a.blue() - b.blue()) <= 12;
}

// Types the text into a field as focus and keys would.
void type(PlaceholderTextView* view, const QString& text) {
    // In a window that is not active, setFocus alone brings no focus event, so the start of
    // editing is also reported by hand. It has to come before the text goes in, because a field
    // that still shows its placeholder must clear it first.
    view->setFocus();
    view->didBeginEditing();
    // Typing goes after what is there: "Jonathan Strange" and " & Mr Norrell" give the whole
    // title. Without the move the text would go in wherever the cursor stood.
    view->moveCursor(QTextCursor::End);
    view->insertPlainText(text);
}

} // namespace

// A form opened without a book: nothing to save, nothing to search the catalogue with, and no
// value that could be mistaken for the reader's.
TEST(InsertScreens, TheEmptyForm) {
    FormFlow flow;
    ASSERT_TRUE(flow.screen);
    auto& screen = *flow.screen;
    EXPECT_FALSE(screen.saveBarButtonItem()->isEnabled());
    EXPECT_TRUE(screen.fillButton()->isHidden());
    EXPECT_EQ(flow.host.navigation->viewControllers().size(), 1u);
    // Save on the left, Cancel on the right; the title has the keyboard (its placeholder made way for
    // typing), every other field shows its placeholder.
    EXPECT_EQ(screen.navigationItem().leftBarButtonItems().front(), screen.saveBarButtonItem());
    EXPECT_EQ(screen.navigationItem().rightBarButtonItems().front(), screen.cancelBarButtonItem());
    EXPECT_TRUE(screen.titleTextView()->hasFocus());
    EXPECT_TRUE(screen.titleTextView()->shownText().isEmpty());
    EXPECT_EQ(screen.titleTextView()->newText(), std::nullopt);
    EXPECT_EQ(screen.publisherTextView()->shownText(), platform::Localized::string(u"PublisherPlaceholder"_qs));
    EXPECT_EQ(screen.publisherTextView()->currentTextColor(), screen.publisherTextView()->placeholderColor());
    // The field shows the placeholder as its own text, so newText has to tell it from typed words.
    // If it did not, the placeholder would be stored as the book's publisher.
    EXPECT_EQ(screen.publisherTextView()->newText(), std::nullopt);
    // Only the "Add" bubble in each cloud; the release date is the empty field, not the calendar.
    for (TagListView* cloud : {screen.authorListView(), screen.categoryListView(), screen.tagListView(),
                               screen.seriesView(), screen.languageView()}) {
        // The "Add" bubble stands for no entry, so it has no remove button. Later tests rely on it
        // being the front bubble of an empty cloud when they press it to open a picker.
        ASSERT_EQ(cloud->tagViews().size(), 1u);
        EXPECT_EQ(cloud->tagViews().front()->title(), platform::Localized::string(u"Add"_qs));
        EXPECT_FALSE(cloud->tagViews().front()->enableRemoveButton());
    }
    EXPECT_FALSE(screen.releaseTextField()->isHidden());
    EXPECT_TRUE(screen.datePicker()->isHidden());
    EXPECT_TRUE(screen.readView()->startedDateContainerView()->isHidden());
    EXPECT_EQ(screen.ratingView()->ratingLabel()->text(), platform::Localized::string(u"NotAvailable"_qs));
    // Even a book without a picture gets a cover image, and it arrives after the form is shown.
    // Without this wait the saved picture could be taken before it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.coverImage().has_value(); }));
    save(&flow.host.window, u"insert-empty.png"_qs);
}

// Opens the form on a book with a value in nearly every field and checks how each is turned into
// text, bubbles or colours.
TEST(InsertScreens, AFilledForm) {
    // The date text and the language's name follow the default locale. "March 1, 1969" and
    // "English" below hold for this one only, so it is set before the form is built and put back
    // at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Book book(std::optional<QString>(u"F-1"_qs), nullptr);
    book.state = BookState::library;
    book.title = u"The Left Hand of Darkness"_qs;
    book.authorList = {Author(u"A1"_qs, u"Ursula K."_qs, u"Le Guin"_qs)};
    book.categoryList = {Category(u"C1"_qs, u"Science fiction"_qs), Category(u"C2"_qs, u"Classics"_qs)};
    // One dark colour and one light one, so that both text colours checked below are used.
    book.tagList = {Tag(u"T1"_qs, u"Winter"_qs, QColor(30, 90, 200), 3), Tag(u"T2"_qs, u"Reread"_qs, QColor(250, 220, 80), 1)};
    book.series = Series(u"S1"_qs, u"Hainish Cycle"_qs);
    book.language = u"en"_qs;
    book.publisher = u"Ace Books"_qs;
    book.pageCount = 304;
    // Noon UTC is still March 1 from twelve hours behind UTC to just under twelve hours ahead, so
    // in those time zones the expected text does not depend on the machine's own.
    book.releaseDate = QDateTime(QDate(1969, 3, 1), QTime(12, 0), QTimeZone::utc());
    book.isbn13 = u"9780441478125"_qs;
    book.description = u"<p>A lone human <b>envoy</b> is sent to Gethen.</p>"_qs;
    book.personalComment = u"The best opening line in the genre."_qs;
    book.averageRating = 3.5;
    book.readStatus = ReadStatus::read;
    book.startReadingDate = QDateTime(QDate(2024, 1, 5), QTime(9, 0), QTimeZone::utc());
    book.endReadingDate = QDateTime(QDate(2024, 1, 20), QTime(9, 0), QTimeZone::utc());
    book.quoteList = {u"Light is the left hand of darkness."_qs, u"The only thing that makes life possible is "
                                                                 u"permanent, intolerable uncertainty."_qs};
    QImage cover(200, 300, QImage::Format_RGB32);
    cover.fill(QColor(40, 60, 90));
    book.setImage(cover);
    FormFlow flow(book);
    ASSERT_TRUE(flow.screen);
    auto& screen = *flow.screen;
    EXPECT_TRUE(screen.saveBarButtonItem()->isEnabled());
    EXPECT_FALSE(screen.fillButton()->isHidden());
    EXPECT_EQ(screen.titleTextView()->shownText(), u"The Left Hand of Darkness"_qs);
    // Markup is shown as its text.
    EXPECT_EQ(screen.descriptionTextView()->shownText(), u"A lone human envoy is sent to Gethen."_qs);
    EXPECT_EQ(screen.pagesTextField()->text(), u"304"_qs);
    EXPECT_TRUE(screen.releaseTextField()->isHidden());
    EXPECT_EQ(screen.datePicker()->text(), u"March 1, 1969"_qs);
    EXPECT_EQ(screen.ratingView()->ratingLabel()->text(), u"3.5"_qs);
    EXPECT_FALSE(screen.readView()->finishedDateContainerView()->isHidden());
    // Two tags and the "Add" bubble make three. Series and language hold one value each, so there
    // the chosen entry takes the place of "Add" and the count stays at one, now with a remove
    // button on the series.
    ASSERT_EQ(screen.tagListView()->tagViews().size(), 3u);
    // Text on a tag's colour: white on dark, black on light.
    EXPECT_EQ(screen.tagListView()->tagViews()[0]->textColor(), QColor(Qt::white));
    EXPECT_EQ(screen.tagListView()->tagViews()[1]->textColor(), QColor(Qt::black));
    ASSERT_EQ(screen.seriesView()->tagViews().size(), 1u);
    EXPECT_TRUE(screen.seriesView()->tagViews().front()->enableRemoveButton());
    ASSERT_EQ(screen.languageView()->tagViews().size(), 1u);
    EXPECT_EQ(screen.languageView()->tagViews().front()->title(), u"English"_qs);
    EXPECT_EQ(screen.quotesListView()->allItems()->size(), 2);
    // The quotes fill their card up to its rounded corners, not beyond: the corner shows the page.
    const QImage quotes = screen.quotesListView()->grab().toImage();
    EXPECT_NE(quotes.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(quotes.pixelColor(quotes.width() / 2, 2), QColor(Qt::white));
    // The wait is for the colour, not just for a cover, because another image may be shown before
    // the book's own has loaded. The comparison allows for compression, so an exact match with
    // (40, 60, 90) is not required.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return screen.coverImage() && near(screen.coverImage()->pixelColor(10, 10), QColor(40, 60, 90));
    }));
    // Two pictures: the window shows only what fits in it, while the scroll area's inner widget is
    // rendered at its full height, with the fields that are scrolled out of view.
    save(&flow.host.window, u"insert-filled.png"_qs);
    save(screen.scrollArea()->widget(), u"insert-filled-page.png"_qs);
    QLocale::setDefault(QLocale::system());
}

TEST(InsertScreens, TheLanguagePicker) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    FormFlow flow;
    ASSERT_TRUE(flow.screen);
    // An empty language cloud has only its "Add" bubble, so the front one opens the picker. The
    // picker arrives as a sheet on the coordinator's stack, wrapped in its own navigation
    // controller.
    flow.screen->languageView()->tagPressed(flow.screen->languageView()->tagViews().front());
    ASSERT_TRUE(testsupport::waitUntil([&] { return flow.coordinator->childViewControllerStack().size() == 1; }));
    auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(flow.coordinator->childViewControllerStack().back());
    ASSERT_TRUE(navigation);
    auto picker = std::dynamic_pointer_cast<SelectableListViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(picker);
    testsupport::drainMainQueue();
    save(navigation->sheetWindow(), u"insert-language.png"_qs);

    // Choosing a language puts it on the form and closes the picker.
    auto* presenter = dynamic_cast<SelectBookLanguagePresenter*>(picker->presenter.get());
    // The local picker pointer keeps the screen, and with it this presenter, in place after the
    // choice below has taken the sheet off the stack.
    ASSERT_TRUE(presenter);
    presenter->search(u"french"_qs);
    // The row is built by hand instead of being looked up in the list. The presenter works from
    // the Language the row carries; a row without one would be ignored and the form would stay as
    // it was.
    presenter->didSelect(SelectableItem{u"fr"_qs, u"French"_qs, std::nullopt, std::nullopt, Language(u"fr"_qs)});
    // Checked without a wait: the sheet leaves the stack and the book gets its language within the
    // call to didSelect.
    EXPECT_TRUE(flow.coordinator->childViewControllerStack().empty());
    EXPECT_EQ(flow.presenter().newBook().language, u"fr"_qs);
    EXPECT_EQ(flow.screen->languageView()->tagViews().front()->title(), u"French"_qs);
    // Its remove button takes it off again.
    flow.screen->languageView()->removeButtonPressed(flow.screen->languageView()->tagViews().front()->removeButton());
    EXPECT_EQ(flow.presenter().newBook().language, std::nullopt);
    // Lets work queued by the closed sheet finish while the test's locale is still in force.
    testsupport::drainMainQueue();
    QLocale::setDefault(QLocale::system());
}

TEST(InsertControls, TheRatingControlProposesAndShows) {
    struct Case {
        double rating;
        std::array<QString, 5> stars;
        QString text;
    };
    const QString full = u"star.fill"_qs, half = u"star.lefthalf.fill"_qs, none = u"star"_qs;
    // A fraction of whatever size shows as one half star and is never rounded to a whole: 3.2 and
    // 3.86 both light three stars and a half, and 4.99 stops at four and a half. The text keeps
    // the exact value with at least one decimal, so 3 reads "3.0" and 3.86 stays "3.86". Zero
    // means no rating and shows words instead.
    const Case cases[] = {
        {0, {none, none, none, none, none}, platform::Localized::string(u"NotAvailable"_qs)},
        {3, {full, full, full, none, none}, u"3.0"_qs},
        {3.5, {full, full, full, half, none}, u"3.5"_qs},
        {3.2, {full, full, full, half, none}, u"3.2"_qs},
        {3.86, {full, full, full, half, none}, u"3.86"_qs},
        {4.99, {full, full, full, full, half}, u"4.99"_qs},
        {5, {full, full, full, full, full}, u"5.0"_qs},
    };
    RatingView view;
    for (const Case& c : cases) {
        view.update(c.rating);
        EXPECT_EQ(view.starView()->starSymbolNames(), c.stars) << c.rating;
        EXPECT_EQ(view.ratingLabel()->text(), c.text) << c.rating;
    }

    struct Proposals : RatingViewDelegate {
        std::vector<double> proposed;
        void didChangeRating(double rating) override { proposed.push_back(rating); }
    };
    auto delegate = std::make_shared<Proposals>();
    view.setDelegate(delegate);
    view.update(0);
    // A click on the third star proposes 3; the stars wait for the owner.
    view.ratingDidTap(view.starAt(QPoint(2 * 34 + 10, 10)));
    EXPECT_EQ(delegate->proposed, std::vector<double>{3});
    // The control only proposes. Its stars still show the 0 given to update, because the owner
    // decides and answers with a call to update of its own.
    EXPECT_EQ(view.starView()->starStates()[0], StarView::Star::empty);
    EXPECT_TRUE(view.resetButton()->isHidden()); // resetIsHidden: no reset button
    view.resetIsHidden = false;
    // With resetIsHidden off, a rating brings out the reset button. Reset is itself a proposal, of
    // 0, and hides the button again.
    view.ratingDidTap(5);
    EXPECT_FALSE(view.resetButton()->isHidden());
    view.resetDidTap();
    EXPECT_EQ(delegate->proposed, (std::vector<double>{3, 5, 0}));
    EXPECT_TRUE(view.resetButton()->isHidden());
    // There are five stars, so 9 is out of range and is dropped without a report: the list still
    // holds 3, 5 and 0.
    view.ratingDidTap(9);
    EXPECT_EQ(delegate->proposed.size(), 3u);
    view.setTextColor(Qt::red);
    EXPECT_TRUE(view.resetButton()->styleSheet().contains(QColor(Qt::red).name(QColor::HexArgb)));
}

// Checks the read status control by itself: which date rows show for a status, which dates it
// fills in and in what order it reports them, and how the two calendars bound each other.
TEST(InsertControls, TheReadStatusFillsAndBoundsItsDates) {
    const QDateTime now(QDate(2024, 6, 15), QTime(10, 30), QTimeZone::utc());
    // Holds "now" and "today" still for as long as this object lives, so the dates filled in and
    // the calendars' upper bounds can be compared exactly. It has to stay in scope to the end of
    // the test.
    const auto clock = platform::Clock::Scope::fixed(now, QTimeZone::utc());
    struct Reports : ReadViewDelegate {
        QStringList calls;
        // The status is recorded as its number: toRead is 0, reading is 1 and read is 2, which is
        // how the expected lists below spell it.
        void didChangeReadStatus(ReadStatus status) override { calls << u"status %1"_qs.arg(int(status)); }
        void didChangeStartedDate(const std::optional<QDateTime>& date) override {
            calls << u"started "_qs + date->toUTC().toString(Qt::ISODate);
        }
        void didChangeFinishedDate(const std::optional<QDateTime>& date) override {
            calls << u"finished "_qs + date->toUTC().toString(Qt::ISODate);
        }
    };
    auto reports = std::make_shared<Reports>();
    ReadView view;
    view.setDelegate(reports);
    view.configure(ReadStatus::toRead, std::nullopt, std::nullopt);
    EXPECT_TRUE(view.startedDateContainerView()->isHidden());
    EXPECT_TRUE(view.finishedDateContainerView()->isHidden());

    // Read on a book without dates: started, then finished (both now), then the status; both rows show.
    view.readStatusView(*view.readStatusView(), ReadStatus::read);
    const QString stamp = now.toUTC().toString(Qt::ISODate);
    EXPECT_EQ(reports->calls, (QStringList{u"started "_qs + stamp, u"finished "_qs + stamp, u"status 2"_qs}));
    EXPECT_FALSE(view.startedDateContainerView()->isHidden());
    EXPECT_FALSE(view.finishedDateContainerView()->isHidden());

    // To read hides the rows and keeps the dates unreported; reading shows the old started date.
    reports->calls.clear();
    view.readStatusView(*view.readStatusView(), ReadStatus::toRead);
    view.readStatusView(*view.readStatusView(), ReadStatus::reading);
    EXPECT_EQ(reports->calls, (QStringList{u"status 0"_qs, u"status 1"_qs}));
    // The started date filled in by the first choice survived the change to toRead and back. That
    // is why no new "started" report came with status 1.
    EXPECT_EQ(view.startDate(), now);
    EXPECT_TRUE(view.finishedDateContainerView()->isHidden());

    // The calendars: started no later than the finished date of a book read, finished between the started
    // date and today.
    const QDateTime started(QDate(2024, 3, 1), QTime(8, 0), QTimeZone::utc());
    const QDateTime finished(QDate(2024, 4, 1), QTime(8, 0), QTimeZone::utc());
    view.configure(ReadStatus::read, started, finished);
    EXPECT_EQ(view.startedDatePicker()->maximumDate(), QDate(2024, 4, 1));
    EXPECT_EQ(view.finishedDatePicker()->minimumDate(), QDate(2024, 3, 1));
    EXPECT_EQ(view.finishedDatePicker()->maximumDate(), QDate(2024, 6, 15));
    // A book still being read has no finished date to bound the start, so today, June 15, is the
    // last day offered.
    view.configure(ReadStatus::reading, started, std::nullopt);
    EXPECT_EQ(view.startedDatePicker()->maximumDate(), QDate(2024, 6, 15));
    // A day chosen past a bound is held to it; the time of day stays.
    reports->calls.clear();
    // The reports were cleared before this call, and the count of two further down matches the two
    // choices alone, so configure itself reports nothing.
    view.configure(ReadStatus::read, started, finished);
    // The finished date was April 1 at 08:00. The chosen day in 2030 is past today, so it becomes
    // June 15, 2024, still at 08:00.
    view.finishedDatePicker()->choose(QDate(2030, 1, 1));
    EXPECT_EQ(view.endDate(), QDateTime(QDate(2024, 6, 15), QTime(8, 0), QTimeZone::utc()));
    // February 10 is before the old start and within bounds, so it is taken as it is. The finished
    // calendar's lower bound has to follow at once from March 1 to February 10, or the two dates
    // could no longer be set consistently.
    view.startedDatePicker()->choose(QDate(2024, 2, 10));
    EXPECT_EQ(view.startDate(), QDateTime(QDate(2024, 2, 10), QTime(8, 0), QTimeZone::utc()));
    EXPECT_EQ(view.finishedDatePicker()->minimumDate(), QDate(2024, 2, 10));
    EXPECT_EQ(reports->calls.size(), 2);
    // An absent date shows today without being kept.
    view.configure(ReadStatus::reading, std::nullopt, std::nullopt);
    // What the calendar shows and what the control holds are different things. The picker needs
    // some day to show, but startDate stays empty until the reader chooses, so merely looking at a
    // book does not give it a date.
    EXPECT_EQ(view.startedDatePicker()->date(), now);
    EXPECT_EQ(view.startDate(), std::nullopt);
    // A book finished earlier without a started date (as a Goodreads export gives it) is not shown, nor
    // filled, as started today, after it was finished: the finished date stands in.
    view.configure(ReadStatus::read, std::nullopt, finished);
    EXPECT_EQ(view.startedDatePicker()->date(), finished);
    EXPECT_EQ(view.startDate(), std::nullopt);
    // Now the same book goes from toRead to read. The missing start is filled from the finished
    // date, April 1, instead of June 15, and is reported first. Filling it with today would put
    // the start after the end.
    view.configure(ReadStatus::toRead, std::nullopt, finished);
    reports->calls.clear();
    view.readStatusView(*view.readStatusView(), ReadStatus::read);
    EXPECT_EQ(view.startDate(), finished);
    EXPECT_EQ(reports->calls.first(), u"started "_qs + finished.toUTC().toString(Qt::ISODate));
}

// The release date has two faces, a read-only field while it is empty and a calendar button once
// it is set, and exactly one of them is visible at a time. The test moves from the first to the
// second and checks the book at each step.
TEST(InsertControls, TheReleaseDateIsChosenNotTyped) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime now(QDate(2024, 6, 15), QTime(10, 30), QTimeZone::utc());
    const auto clock = platform::Clock::Scope::fixed(now, QTimeZone::utc());
    FormFlow flow;
    ASSERT_TRUE(flow.screen);
    auto& screen = *flow.screen;
    EXPECT_TRUE(screen.releaseTextField()->isReadOnly());
    // Space on the empty field starts the calendar on today, which becomes the release date.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_qs);
    // Sent straight to the field, so the key is handled before the call returns and the window
    // need not be active.
    QApplication::sendEvent(screen.releaseTextField(), &space);
    EXPECT_EQ(flow.presenter().newBook().releaseDate, now);
    EXPECT_TRUE(screen.releaseTextField()->isHidden());
    EXPECT_FALSE(screen.datePicker()->isHidden());
    EXPECT_EQ(screen.datePicker()->text(), u"June 15, 2024"_qs);
    // Only the day changes. The date started as the fixed now, 10:30 UTC, and that time of day
    // stays with December 31, 1999.
    screen.datePicker()->choose(QDate(1999, 12, 31));
    EXPECT_EQ(flow.presenter().newBook().releaseDate, QDateTime(QDate(1999, 12, 31), QTime(10, 30), QTimeZone::utc()));
    EXPECT_EQ(screen.datePicker()->text(), u"December 31, 1999"_qs);
    // The pages field reports every edit; an emptied field is no page count.
    screen.pagesDidEdit(u"12"_qs);
    EXPECT_EQ(flow.presenter().newBook().pageCount, 12);
    // An empty text has to clear the count. Read as a number it would be 0, and the book would
    // claim to have no pages.
    screen.pagesDidEdit(QString());
    EXPECT_EQ(flow.presenter().newBook().pageCount, std::nullopt);
    QLocale::setDefault(QLocale::system());
}

// Follows one picture from the drop through the cover editor to the book, then a file that cannot
// be read as a picture through the file chooser. In between it checks what may be dropped at all.
TEST(InsertControls, OnePictureDroppedOnTheCoverBecomesTheCover) {
    FormFlow flow;
    ASSERT_TRUE(flow.screen);
    const QString folder = testsupport::makeTempDir();
    const QString picture = folder + u"/cover.png"_qs;
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fixtures::png(400, 600, Qt::darkGreen));
    file.close();
    // A picture's name over bytes that are no picture: the name alone is not enough. The same file
    // is picked in the chooser further down, where the failure shows as an alert.
    const QString words = folder + u"/words.png"_qs;
    QFile text(words);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // A picture under a name that is no picture's (the library's file, say) is refused by its name, unread.
    const QString unnamed = folder + u"/library.sqlite"_qs;
    QFile misnamed(unnamed);
    ASSERT_TRUE(misnamed.open(QIODevice::WriteOnly));
    misnamed.write(fixtures::png(40, 60, Qt::red));
    misnamed.close();

    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool accepted;
    };
    // A drop has to be exactly one picture. A single file needs both a picture's name and a
    // picture's content, while raw picture bytes need no file at all. Naming the same good file
    // twice is still refused, because the count decides.
    const Case cases[] = {
        {"one picture file", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(picture)}); }, true},
        {"two files", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(picture)}); },
         false},
        {"a file that is no picture", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(words)}); }, false},
        {"a picture named as another file", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(unnamed)}); },
         false},
        {"text", [](QMimeData& m) { m.setText(u"a cover"_qs); }, false},
        {"picture bytes", [](QMimeData& m) { m.setData(u"image/png"_qs, fixtures::png(40, 60, Qt::red)); }, true},
    };
    for (const Case& c : cases) {
        // A new object for each case, since the setters add formats side by side and an earlier
        // case's file would still be there for the next one.
        QMimeData data;
        c.fill(data);
        EXPECT_EQ(BookInsertViewController::canHandleDrop(&data), c.accepted) << c.name;
    }

    // Dragged over the cover it is taken as a copy; beside the cover it is refused.
    QMimeData data;
    // The drag and drop events below hold a pointer to this data without owning it, so it has to
    // outlive all of them.
    data.setUrls({QUrl::fromLocalFile(picture)});
    QLabel* cover = flow.screen->bookImageView();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cover, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent over(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cover, &over);
    EXPECT_TRUE(over.isAccepted());
    // Positions are in the cover's own coordinates, so its width plus 30 lies to the right of it
    // although the event is still sent to the cover.
    QDragMoveEvent beside(QPoint(cover->width() + 30, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cover, &beside);
    EXPECT_FALSE(beside.isAccepted());

    // Dropped: reduced like a picked picture, cropped in the cover editor, then fitted to the cover and kept
    // with the book.
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cover, &drop);
    std::shared_ptr<ImageEditingCoordinator> editor;
    // The editor is ready in stages: the coordinator appears first, then its screen, then the
    // image in the crop view. Saving before the last stage would leave nothing to crop.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        editor = runningEditor(*flow.coordinator);
        return editor && editor->screen() && editor->screen()->imageView()->hasImage();
    }));
    editor->screen()->saveDidTap();
    ASSERT_TRUE(testsupport::waitUntil([&] { return flow.presenter().newBook().localImage().has_value(); }));
    ASSERT_TRUE(flow.screen->coverImage());
    EXPECT_TRUE(near(flow.screen->coverImage()->pixelColor(10, 10), QColor(Qt::darkGreen)));
    // The source is 600 pixels high, so a height of at most 195 points shows that the picture was
    // fitted to the cover and not taken over at full size.
    EXPECT_LE(ImageHelpers::pointSize(*flow.screen->coverImage()).height(), 195.0);
    // The local pointer still holds the ended editor, so the check goes through the coordinator's
    // children, where it must be gone.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !runningEditor(*flow.coordinator); }));

    // A picked file goes the same way; one that is no picture is reported, and the cover stays.
    capturetest::DesktopScope desktop;
    desktop.desktop->openAnswer = words;
    flow.presenter().imageDidTap();
    std::shared_ptr<platform::AlertController> alert;
    // The alert is shown over the editor's screen, not over the form. Editor and alert are looked
    // up anew on each turn, because neither exists yet when the waiting starts.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        editor = runningEditor(*flow.coordinator);
        alert = editor && editor->screen()
                    ? std::dynamic_pointer_cast<platform::AlertController>(editor->screen()->presentedViewController())
                    : nullptr;
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->message(), platform::Localized::string(u"ImageNotReadable"_qs));
    EXPECT_EQ(desktop.desktop->openChoosers, 1);
    // Answering the alert also ends the editor. The cover is still the dark green one from the
    // drop, so a failed pick changes nothing.
    alert->chooseAction(0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !runningEditor(*flow.coordinator); }));
    EXPECT_TRUE(near(flow.screen->coverImage()->pixelColor(10, 10), QColor(Qt::darkGreen)));
    testsupport::settle();
}

// Opens the form from the wishlist, where only the state of the new book matters, then from the
// library, where a book is typed in, saved and looked for in the list behind the form.
TEST(InsertFlow, ABookTypedInShowsInTheLibraryAtOnce) {
    Preferences().setIsFirstLaunch(false); // no onboarding sheet among the flows counted here
    App app;
    Host host(QSize(900, 600));
    auto library = std::make_shared<NavigateCoordinator>(host.navigation, app.factory, BookState::wishlist,
                                                         AppLinks::standard());
    library->start();
    host.show();
    // The wishlist's add entry opens the form; the new book is for the library all the same.
    library->insert();
    ASSERT_EQ(library->childCoordinators().size(), 1u);
    auto flow = std::dynamic_pointer_cast<InsertCoordinator>(library->childCoordinators().front());
    ASSERT_TRUE(flow);
    auto form = flow->rootScreen();
    ASSERT_TRUE(form);
    // The sheet is fully up before the flow is ended below, so that ending it closes an open sheet
    // and not one still on its way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return flow->flowViewController()->isPresented(); }));
    auto& presenter = static_cast<BookInsertPresenter&>(*form->presenter);
    EXPECT_EQ(presenter.newBook().state, BookState::library);
    // Ends the first flow as the coordinator would, without saving, so the wishlist part leaves no
    // book behind.
    library->childDidFinish(flow);
    testsupport::drainMainQueue();

    Host libraryHost(QSize(900, 600));
    // A second window with its own navigation, built on the same factory.
    auto shelf = std::make_shared<NavigateCoordinator>(libraryHost.navigation, app.factory, BookState::library,
                                                       AppLinks::standard());
    shelf->start();
    libraryHost.show();
    auto list = shelf->rootScreen();
    ASSERT_TRUE(list);
    shelf->insert();
    auto adding = std::dynamic_pointer_cast<InsertCoordinator>(shelf->childCoordinators().front());
    ASSERT_TRUE(adding);
    auto screen = adding->rootScreen();
    // Here the test does not wait for the sheet, so the view is loaded by hand; the fields used
    // next belong to it.
    screen->loadViewIfNeeded();
    // The space at the end is there on purpose: the stored title is expected as "Piranesi", so it
    // is trimmed on the way.
    type(screen->titleTextView(), u"Piranesi "_qs);
    screen->pagesTextField()->setText(u"272"_qs);
    // QLineEdit sends textEdited only for edits by the user, not for setText. Without this line
    // the field would show 272 and the book would have no page count.
    emit screen->pagesTextField()->textEdited(u"272"_qs);
    EXPECT_TRUE(screen->saveBarButtonItem()->isEnabled());
    // Copied before saving, because the form and its presenter may be gone once the flow ends.
    const QString id = static_cast<BookInsertPresenter&>(*screen->presenter).newBook().id;
    // Ctrl+S saves like the Save button.
    ASSERT_TRUE(screen->performKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_S)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shelf->childCoordinators().empty(); }));
    // The end of the flow and the new row in the list are separate events, so each has its own
    // wait. The book is looked up by its id, since the order of the list does not matter here.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const Book& book : list->shownBooks())
            if (book.id == id)
                return true;
        return false;
    }));
    const auto stored = app.stored(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, u"Piranesi"_qs);
    EXPECT_EQ(stored->pageCount, 272);
    list->tearDown();
}

TEST(InsertFlow, EditingTellsTheListenerAndCancelLosesTheEdits) {
    Book book(std::optional<QString>(u"E-1"_qs), nullptr);
    book.title = u"Jonathan Strange"_qs;
    book.state = BookState::library;
    FormFlow flow(book, true);
    auto listener = std::make_shared<Listener>();
    flow.coordinator->delegate = listener;
    ASSERT_TRUE(flow.screen);
    type(flow.screen->titleTextView(), u" & Mr Norrell"_qs);
    flow.screen->saveDidTap();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !listener->saved.empty(); }));
    EXPECT_EQ(listener->saved.front().id, u"E-1"_qs);
    EXPECT_EQ(listener->saved.front().title, u"Jonathan Strange & Mr Norrell"_qs);
    // No further wait is needed: by the time the listener has been told of the saved book, the
    // flow has left its parent.
    EXPECT_TRUE(flow.parent->childCoordinators().empty());
    EXPECT_EQ(flow.app.stored(u"E-1"_qs)->title, u"Jonathan Strange & Mr Norrell"_qs);

    // Cancel (or Ctrl+W) ends another flow at once; the store keeps what it had.
    FormFlow second(flow.app.stored(u"E-1"_qs));
    type(second.screen->titleTextView(), u" (2004)"_qs);
    ASSERT_TRUE(second.screen->performKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_W)));
    // Unlike saving, cancelling has nothing to wait for, so the flow is gone as soon as the key
    // command returns.
    EXPECT_TRUE(second.parent->childCoordinators().empty());
    EXPECT_EQ(flow.app.stored(u"E-1"_qs)->title, u"Jonathan Strange & Mr Norrell"_qs);
}

// Tells the coordinator that the reader closed a sheet, first the catalogue list over the form and
// then the form itself. Which controller is passed decides whether one sheet goes or the whole
// flow ends.
TEST(InsertFlow, SheetsTheReaderCloses) {
    FormFlow flow;
    ASSERT_TRUE(flow.screen);
    flow.app.library.server.route("/books/v1/volumes",
                                  testsupport::StubResponse::json(volumes({{u"g1"_qs, u"Dune"_qs}})));
    type(flow.screen->titleTextView(), u"Dune"_qs);
    const QString id = flow.presenter().newBook().id;
    EXPECT_FALSE(flow.screen->fillButton()->isHidden());
    flow.screen->fillDidTap();
    ASSERT_TRUE(testsupport::waitUntil([&] { return flow.coordinator->childViewControllerStack().size() == 1; }));
    // Kept here because the coordinator drops the sheet from its stack in the next step, while the
    // test still has to close it.
    auto sheet = flow.coordinator->childViewControllerStack().back();
    // The catalogue list closed by the reader: the form stays, one sheet fewer.
    flow.coordinator->presentationDidDismiss(*sheet);
    EXPECT_TRUE(flow.coordinator->childViewControllerStack().empty());
    EXPECT_EQ(flow.parent->childCoordinators().size(), 1u);
    EXPECT_EQ(flow.presenter().newBook().title, u"Dune"_qs);
    // The call above only told the coordinator of the closing. The sheet itself is closed here,
    // without animation, so that it does not stay open over the rest of the test.
    sheet->dismissFromPresenter(false);
    testsupport::drainMainQueue();
    // The form's own sheet closed by the reader ends the flow without saving.
    flow.coordinator->presentationDidDismiss(*flow.host.navigation);
    EXPECT_TRUE(flow.parent->childCoordinators().empty());
    EXPECT_EQ(flow.app.stored(id), std::nullopt);
}

TEST(InsertFlow, ThePickersOpenOverTheFormAndHandTheirChoiceBack) {
    FormFlow flow;
    ASSERT_TRUE(flow.screen);
    auto& screen = *flow.screen;
    // Presses the first bubble and returns the one coordinator that this starts. It uses EXPECT,
    // since ASSERT cannot be used in a function that returns a value; a missing child comes back
    // as null and fails the ASSERT_TRUE after each cast.
    const auto open = [&](TagListView* cloud) {
        cloud->tagPressed(cloud->tagViews().front());
        EXPECT_EQ(flow.coordinator->childCoordinators().size(), 1u);
        return flow.coordinator->childCoordinators().empty() ? nullptr : flow.coordinator->childCoordinators().front();
    };
    auto authors = std::dynamic_pointer_cast<AuthorAddingCoordinator>(open(screen.authorListView()));
    ASSERT_TRUE(authors);
    EXPECT_TRUE(authors->selectable());
    // Reports the choice as the picker's list would. This must also remove the picker from the
    // flow's children, because the next open expects to find exactly one.
    authors->authorListDidFinish({Author(u"A"_qs, u"Susanna"_qs, u"Clarke"_qs)});
    auto categories = std::dynamic_pointer_cast<CategoryAddingCoordinator>(open(screen.categoryListView()));
    ASSERT_TRUE(categories);
    categories->categoryListDidFinish({Category(u"C"_qs, u"Fantasy"_qs)});
    auto tags = std::dynamic_pointer_cast<TaggingCoordinator>(open(screen.tagListView()));
    ASSERT_TRUE(tags);
    tags->tagListDidFinish({Tag(u"T"_qs, u"Labyrinth"_qs, QColor(20, 20, 20), 0)});
    auto series = std::dynamic_pointer_cast<SeriesAddingCoordinator>(open(screen.seriesView()));
    ASSERT_TRUE(series);
    series->seriesListDidFinish(Series(u"S"_qs, u"Standalones"_qs));
    testsupport::drainMainQueue();
    EXPECT_TRUE(flow.coordinator->childCoordinators().empty());

    const Book& book = flow.presenter().newBook();
    EXPECT_EQ(book.authorList, QList<Author>{Author(u"A"_qs, u"Susanna"_qs, u"Clarke"_qs)});
    EXPECT_EQ(book.categoryList.size(), 1);
    EXPECT_EQ(book.tagList.size(), 1);
    EXPECT_EQ(book.series, Series(u"S"_qs, u"Standalones"_qs));
    EXPECT_EQ(screen.authorListView()->tagViews().front()->title(), u"Susanna Clarke"_qs);
    EXPECT_EQ(screen.categoryListView()->tagViews().front()->title(), u"Fantasy"_qs);
    EXPECT_EQ(screen.tagListView()->tagViews().front()->title(), u"Labyrinth"_qs);
    EXPECT_EQ(screen.seriesView()->tagViews().front()->title(), u"Standalones"_qs);
    // Tapping a chosen entry opens the same picker as its "Add" bubble.
    auto again = std::dynamic_pointer_cast<AuthorAddingCoordinator>(open(screen.authorListView()));
    ASSERT_TRUE(again);
    // The picker starts with the authors already on the form. If it opened empty, finishing it
    // would replace them with only the new choice.
    EXPECT_EQ(again->selectedAuthors(), book.authorList);
    // Closes the picker without a choice, so no child flow is left running when the test ends.
    flow.coordinator->childDidFinish(again);
    testsupport::drainMainQueue();
}

TEST(InsertFlow, TheDetailsEditButtonOpensTheFormAndShowsTheSavedBook) {
    App app;
    Book book(std::optional<QString>(u"D-1"_qs), nullptr);
    book.title = u"Piranesi"_qs;
    book.state = BookState::library;
    app.store(book);
    Host host;
    // Starts from the book as read back from the store, the way a list would hand it over, and not
    // from the local one.
    auto details = std::make_shared<DetailCoordinator>(host.navigation, app.factory, *app.stored(u"D-1"_qs), false);
    details->start();
    host.show();
    auto detailsScreen = details->screen();
    ASSERT_TRUE(detailsScreen);
    auto presenter = std::dynamic_pointer_cast<NewBookDetailsPresenter>(detailsScreen->presenter);
    ASSERT_TRUE(presenter);
    presenter->edit();
    ASSERT_EQ(details->childCoordinators().size(), 1u);
    auto form = std::dynamic_pointer_cast<InsertCoordinator>(details->childCoordinators().front());
    ASSERT_TRUE(form);
    // A book to modify is what tells an edit from a new book. With the same id, saving changes D-1
    // instead of adding a second book.
    ASSERT_TRUE(form->bookToModify());
    EXPECT_EQ(form->bookToModify()->id, u"D-1"_qs);
    auto screen = form->rootScreen();
    screen->loadViewIfNeeded();
    EXPECT_EQ(screen->titleTextView()->shownText(), u"Piranesi"_qs);
    type(screen->titleTextView(), u" (2020)"_qs);
    screen->saveDidTap();
    ASSERT_TRUE(testsupport::waitUntil([&] { return details->childCoordinators().empty(); }));
    // The details show the book as the form saved it; the store has it.
    EXPECT_EQ(presenter->book().title, u"Piranesi (2020)"_qs);
    // The presenter gives the book out in two ways, and both must have the new title, or the
    // details and whoever asks them for the changed book would disagree.
    EXPECT_EQ(presenter->updatedBook().title, u"Piranesi (2020)"_qs);
    EXPECT_EQ(app.stored(u"D-1"_qs)->title, u"Piranesi (2020)"_qs);
    detailsScreen->tearDown();
}

// The form's search for missing fields, when the catalogue found nothing (the invitation to search stays)
// and when its request failed (that the catalogue cannot be reached, and why).
TEST(InsertFlow, TheFillSearchSaysWhenTheCatalogueCannotBeReached) {
    using testsupport::StubResponse;
    using namespace std::chrono_literals;
    // One outcome of the search: arrange prepares the catalogue's answer and reason is what the
    // reader must be told. The name also goes into the picture's file name, for example
    // insert-fill-refused.png.
    struct Case {
        const char* name;
        std::function<void(App&)> arrange;
        // Empty: the invitation to search stays; else a part of the reason in the unreachable message.
        QString reason;
    };
    const std::vector<Case> cases = {
        {"nothing-found",
         [](App& app) {
             // A proper answer with no books in it. It must not be taken for a failure, so the
             // placeholder stays the usual invitation.
             app.library.server.route("/books/v1/volumes", StubResponse::json(R"({"totalItems": 0})"));
         },
         QString()},
        {"refused",
         [](App& app) {
             app.defaults->set(RemoteSettings::googleBooksAddressKey,
                               testsupport::StubHttpServer::refusingAddress());
         },
         u"refused"_qs},
        {"timed-out",
         [](App& app) {
             StubResponse slow = StubResponse::json("{}");
             slow.delay = 10min; // never answers while the test runs
             app.library.server.route("/books/v1/volumes", slow);
         },
         platform::Localized::string(u"CatalogueTimedOut"_qs)},
    };
    // Short enough to keep the test quick, long enough that any other answer comes first on a busy machine.
    platform::UrlSessionConfiguration impatient;
    // The limit is two seconds and the slow answer comes after ten minutes, so in that case the
    // session always gives up first.
    impatient.maximumTimeout = 2s;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a form and app of its own, so the refusing address set for one does not
        // reach the next.
        FormFlow flow(std::nullopt, false, std::make_shared<platform::UrlSession>(impatient));
        ASSERT_TRUE(flow.screen);
        // Has to run before the fill button is pressed, since that press starts the request.
        test.arrange(flow.app);
        type(flow.screen->titleTextView(), u"Dune"_qs);
        flow.screen->fillDidTap();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return flow.coordinator->childViewControllerStack().size() == 1; }));
        auto sheet = std::dynamic_pointer_cast<platform::NavigationController>(
            flow.coordinator->childViewControllerStack().back());
        ASSERT_TRUE(sheet);
        auto list =
            std::dynamic_pointer_cast<SearchableBookListCollectionViewController>(sheet->topViewController());
        ASSERT_TRUE(list);
        // Loading is first scheduled and only later shown. Checking just the shown state could
        // pass before the search has begun, so both have to be over.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return !list->isLoadingScheduled() && !list->isLoadingShown(); }));
        testsupport::drainMainQueue();
        // The placeholder fades in.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return list->placeholderContainerView()->isVisible() &&
                   SearchableBookListCollectionViewController::alpha(list->placeholderContainerView()) == 1;
        }));
        const QString shown = list->placeholderView()->message().value_or(QString());
        if (test.reason.isEmpty()) {
            EXPECT_EQ(shown, platform::Localized::string(u"SearchBookPlaceholder"_qs));
        } else {
            const QString unreachable = platform::Localized::string(u"CatalogueUnreachable"_qs);
            // The message is a template with a place for the reason, so only the part before its
            // percent sign can be compared. In "abc: %1" the sign is at index 5, and left(5) gives
            // "abc: ".
            EXPECT_TRUE(shown.startsWith(unreachable.left(unreachable.indexOf(u'%')))) << shown.toStdString();
            // Compared whatever the case, since the reason may be worded by the system and start
            // with a capital.
            EXPECT_TRUE(shown.contains(test.reason, Qt::CaseInsensitive)) << shown.toStdString();
        }
        save(sheet->sheetWindow(), u"insert-fill-%1.png"_qs.arg(QLatin1String(test.name)));
        flow.coordinator->dismissPresented();
        testsupport::drainMainQueue();
    }
}

// A new book's form opens with the keyboard in its title; the form of a stored book leaves the focus alone.
TEST(InsertFlow, ANewBooksFormPutsTheFocusInTheTitle) {
    Preferences().setIsFirstLaunch(false);
    App app;
    Host host(QSize(900, 700));
    auto library = std::make_shared<NavigateCoordinator>(host.navigation, app.factory, BookState::library,
                                                         AppLinks::standard());
    library->start();
    host.show();
    library->insert();
    ASSERT_EQ(library->childCoordinators().size(), 1u);
    auto flow = std::dynamic_pointer_cast<InsertCoordinator>(library->childCoordinators().front());
    ASSERT_TRUE(flow);
    ASSERT_TRUE(testsupport::waitUntil([&] { return flow->flowViewController()->isPresented(); }));
    testsupport::drainMainQueue();
    auto form = flow->rootScreen();
    ASSERT_TRUE(form);
    QWidget* sheet = flow->flowViewController()->sheetWindow();
    ASSERT_TRUE(sheet);
    // The application has a focus widget only in its active window. The form's sheet is a window
    // of its own, so it is made active before the focus is asked for.
    QApplication::setActiveWindow(sheet);
    testsupport::drainMainQueue();
    EXPECT_EQ(QApplication::focusWidget(), form->titleTextView());
    // The placeholder made way for typing.
    EXPECT_TRUE(form->titleTextView()->toPlainText().isEmpty());
    library->childDidFinish(flow);
    testsupport::drainMainQueue();

    Book stored(std::optional<QString>(u"E-2"_qs), nullptr);
    stored.title = u"Piranesi"_qs;
    FormFlow editing(stored, true);
    ASSERT_TRUE(editing.screen);
    // Activated as well, so that the missing focus below says something: in an inactive window
    // hasFocus would be false whatever the form did.
    QApplication::setActiveWindow(&editing.host.window);
    testsupport::drainMainQueue();
    EXPECT_FALSE(editing.screen->titleTextView()->hasFocus());
    EXPECT_EQ(editing.screen->titleTextView()->toPlainText(), u"Piranesi"_qs);
}

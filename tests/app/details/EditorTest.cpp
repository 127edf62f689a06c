// The reading-progress editor and the views it holds: what the page field accepts, the slider, the status
// choices and the dates they fill, the bounds of the dates, the chart scrolled to its end, the ring and the
// strip of series books.

#include "DetailsFixture.h"
#include "app/details/BookCoverCollectionViewCell.h"
#include "app/details/BooksHorizontalListView.h"
#include "app/details/EditProgressView.h"
#include "app/details/PlainCircularProgressBar.h"
#include "app/details/ProgressDetailsView.h"
#include "app/shell/controls/Animations.h"
#include "app/shell/controls/BarChartScrollView.h"
#include "app/shell/controls/BasicBarChart.h"
#include "app/shell/controls/CustomSlider.h"
#include "app/shell/controls/LoadingImageView.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace detailstest;

namespace {

// Logs callbacks by name in the order they arrive, so a test can check the sequence as well as the
// values. For dates the latest value is kept; pages keeps the full list.
class RecordingDelegate : public EditProgressViewDelegate {
public:
    QStringList calls;
    std::vector<qint64> pages;
    std::optional<QDateTime> start;
    std::optional<QDateTime> finish;

    void didChangeReadStatus(ReadStatus status) override {
        // The number is the enumerator's value: the tests below expect 0 for toRead, 1 for reading
        // and 2 for read. Reordering ReadStatus changes these strings.
        calls << QStringLiteral("status:") + QString::number(int(status));
    }
    void didChangeCurrentPage(qint64 page) override {
        calls << QStringLiteral("page");
        pages.push_back(page);
    }
    void didChangeStartDate(const std::optional<QDateTime>& date) override {
        calls << QStringLiteral("start");
        start = date;
    }
    void didChangeFinishDate(const std::optional<QDateTime>& date) override {
        calls << QStringLiteral("finish");
        finish = date;
    }
};

// An editor on screen whose today is 15 March 2024, taken from the library's calendar. The
// delegate is held here as well, so it lives until the struct goes. Being a value type, a new
// Editor gives a test an empty call log.
struct Editor {
    DetailsLibrary library;
    EditProgressView view;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    Editor() {
        view.setCalendar(library.calendar);
        view.setDelegate(delegate);
        view.resize(400, 500);
        view.show();
    }
};

// The colours and labels are fillers; the tests using it look at the number of bars and the scroll
// position.
ChartDataEntry bar(float height) {
    return ChartDataEntry(Qt::blue, Qt::black, height, QStringLiteral("1"), QStringLiteral("1.03"));
}

} // namespace

TEST(EditProgressView, PageFieldAcceptsWholePagesUpToTheCount) {
    struct Case {
        const char* text;
        qint64 max;
        bool accepted;
    };
    // Both ends of the range count: 0 passes with a maximum of 0, and 300 passes with 300 while
    // 301 does not. Leading zeros are judged by value, so 007 is 7. The Arabic-Indic three is a
    // digit in Unicode but is refused, and the long run of nines is more than a qint64 can hold.
    // The empty text passes so that the field can be cleared while typing.
    for (const Case& test : std::vector<Case>{{"", 300, true},
                                              {"0", 0, true},
                                              {"1", 0, false},
                                              {"300", 300, true},
                                              {"301", 300, false},
                                              {"007", 300, true},
                                              {"12a", 300, false},
                                              {"-1", 300, false},
                                              {"1.5", 300, false},
                                              {"٣", 300, false},
                                              {"99999999999999999999999", 300, false}}) {
        SCOPED_TRACE(test.text);
        // The table holds a character outside Latin-1, so the text has to be read as UTF-8.
        EXPECT_EQ(EditProgressView::acceptsPageText(QString::fromUtf8(test.text), test.max), test.accepted);
    }

    Editor editor;
    editor.view.setValue(10, 300);
    EXPECT_EQ(editor.view.pagesTextField()->text(), QStringLiteral("10"));
    EXPECT_EQ(editor.view.totalPagesLabel()->text(), QStringLiteral("of 300 pages read"));
    EXPECT_TRUE(editor.delegate->calls.isEmpty()) << "the owner's values are not reported back";
    // Typed: "007" reports 7 and stays as typed; an emptied field reports nothing.
    editor.view.pagesTextField()->setText(QStringLiteral("007"));
    // The handler is called by hand after setText. Since exactly one 7 is expected below, setText
    // must not report a page by itself.
    editor.view.pagesTextDidChange(QStringLiteral("007"));
    editor.view.pagesTextDidChange(QString());
    // 400 is above the 300 pages, so it is not reported, and the field keeps its text.
    editor.view.pagesTextDidChange(QStringLiteral("400"));
    EXPECT_EQ(editor.delegate->pages, std::vector<qint64>{7});
    EXPECT_EQ(editor.view.pagesTextField()->text(), QStringLiteral("007"));
    // The validator refuses what the filter refuses.
    editor.view.pagesTextField()->setText(QString());
    // insert passes through the validator, and a refused insertion is dropped whole, so the
    // characters go in one at a time: 3 stays, 3a is refused, 39 is within 300.
    for (const char* typed : {"3", "a", "9"})
        editor.view.pagesTextField()->insert(QString::fromLatin1(typed));
    EXPECT_EQ(editor.view.pagesTextField()->text(), QStringLiteral("39"));
}

TEST(EditProgressView, SliderPagesStayWithinTheCount) {
    Editor editor;
    editor.view.setValue(0, 250);
    EXPECT_EQ(editor.view.progressSlider()->maximum(), 250);
    // The slider stands at 0, so 120 is a real change and is reported once. The two direct calls
    // are then clamped: -4 becomes 0 and 900 becomes 250.
    editor.view.progressSlider()->setValue(120);
    editor.view.updateValue(-4);
    editor.view.updateValue(900);
    EXPECT_EQ(editor.delegate->pages, (std::vector<qint64>{120, 0, 250}));
    // The field follows the clamped value, not the 900 that was passed in.
    EXPECT_EQ(editor.view.pagesTextField()->text(), QStringLiteral("250"));
}

TEST(EditProgressView, StatusChoicesFillTheMissingDates) {
    struct Case {
        ReadStatus choice;
        std::optional<QDateTime> start;
        std::optional<QDateTime> finish;
        QStringList calls;
    };
    const QString reading = QStringLiteral("status:1");
    const QString read = QStringLiteral("status:2");
    // The expected calls are in order: dates that get filled in are reported before the status. A
    // missing start and finish are both filled for read, only the start for reading, and neither
    // for toRead. Dates that exist are left alone, so the third row reports just the status.
    const std::vector<Case> cases = {
        {ReadStatus::read, std::nullopt, std::nullopt, {"start", "finish", read}},
        {ReadStatus::reading, std::nullopt, std::nullopt, {"start", reading}},
        {ReadStatus::read, march(1), march(5), {read}},
        {ReadStatus::toRead, std::nullopt, std::nullopt, {QStringLiteral("status:0")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.calls.join(u' ').toStdString());
        // A new editor for each row, so that calls holds nothing from the row before. setDates
        // comes from the owner and adds no call.
        Editor editor;
        editor.view.setDates(test.start, test.finish);
        editor.view.readStatusView()->buttonDidTap(
            test.choice == ReadStatus::read      ? editor.view.readStatusView()->readButton()
            : test.choice == ReadStatus::reading ? editor.view.readStatusView()->readingButton()
                                                 : editor.view.readStatusView()->toReadButton());
        EXPECT_EQ(editor.delegate->calls, test.calls);
        // Leaves out the rows where no start is filled in: the one that brings its own start and
        // the toRead one.
        if (!test.start && test.choice != ReadStatus::toRead) {
            EXPECT_EQ(editor.delegate->start, testNow());
        }
        // Expects the given start if there is one, no start for toRead, and otherwise the clock's
        // moment, 15 March at 10:00.
        EXPECT_EQ(editor.view.startDate(),
                  test.start ? test.start
                             : (test.choice == ReadStatus::toRead ? std::nullopt
                                                                  : std::optional<QDateTime>(testNow())));
    }

    // A book finished before it was ever started: the start filled in is not after the finish.
    Editor editor;
    // The present moment, 15 March, would lie after the finish of 3 March, so the finish itself is
    // taken as the start.
    editor.view.setDates(std::nullopt, march(3));
    editor.view.readStatusView()->buttonDidTap(editor.view.readStatusView()->readingButton());
    EXPECT_EQ(editor.delegate->start, march(3));
}

TEST(EditProgressView, DateRowsFollowTheStatus) {
    // One editor goes through the whole table, so the rows also test the change from one status to
    // the next. The repeated read row checks that setting the same status again leaves the rows as
    // they are.
    Editor editor;
    struct Case {
        ReadStatus status;
        bool dates;
        bool started;
        bool finished;
    };
    for (const Case& test : std::vector<Case>{{ReadStatus::toRead, false, false, false},
                                              {ReadStatus::reading, true, true, false},
                                              {ReadStatus::read, true, true, true},
                                              {ReadStatus::read, true, true, true}}) {
        editor.view.setReadStatus(test.status);
        EXPECT_EQ(editor.view.readStatusView()->selected(), test.status);
        // isHidden tells whether the widget itself was hidden. isVisible would also be false
        // whenever a parent is not shown.
        EXPECT_EQ(!editor.view.dateContainerView()->isHidden(), test.dates);
        EXPECT_EQ(!editor.view.startedDateContainerView()->isHidden(), test.started);
        EXPECT_EQ(!editor.view.finishedDateContainerView()->isHidden(), test.finished);
    }
    editor.view.setDates(std::nullopt, std::nullopt);
    // A missing date shows an invitation in the field's text; once a date is set, the calendar's
    // US English locale shapes it.
    EXPECT_EQ(editor.view.startedDateTextField()->text(), QStringLiteral("Add the day you started"));
    editor.view.setDates(march(2), std::nullopt);
    EXPECT_EQ(editor.view.startedDateTextField()->text(), QStringLiteral("March 2, 2024"));
    EXPECT_TRUE(editor.delegate->calls.isEmpty());
}

TEST(EditProgressView, DatesStayInOrderAndNeverAfterToday) {
    Editor editor;
    editor.view.setReadStatus(ReadStatus::read);
    // The two dates limit each other: the start may go up to the finish on the 10th, the finish
    // down to the start on the 5th. The finish is also capped by today, the 15th.
    editor.view.setDates(march(5), march(10));
    EXPECT_EQ(editor.view.startDateMaximum(), QDate(2024, 3, 10));
    EXPECT_EQ(editor.view.finishDateMinimum(), QDate(2024, 3, 5));
    EXPECT_EQ(editor.view.finishDateMaximum(), QDate(2024, 3, 15));

    // The calendars offer only the days within the bounds.
    editor.view.beginEditing(EditProgressView::DateField::started);
    QCalendarWidget* started = editor.view.datePicker(EditProgressView::DateField::started);
    EXPECT_EQ(started->maximumDate(), QDate(2024, 3, 10));
    started->hide();
    editor.view.beginEditing(EditProgressView::DateField::finished);
    QCalendarWidget* finished = editor.view.datePicker(EditProgressView::DateField::finished);
    EXPECT_EQ(finished->minimumDate(), QDate(2024, 3, 5));
    EXPECT_EQ(finished->maximumDate(), QDate(2024, 3, 15));
    finished->hide();
    EXPECT_TRUE(editor.delegate->calls.isEmpty()) << "dates that exist are not filled in";

    // Days outside the bounds, however they arrive, are brought within them.
    struct Case {
        EditProgressView::DateField field;
        QDate day;
        QDateTime start;
        QDateTime finish;
    };
    // The rows build on each other, starting from 5 to 10 March. Day 12 is past the finish, so the
    // start becomes the 10th; day 7 is accepted; day 20 is past today, so the finish becomes the
    // present moment; day 1 is before the start, so the finish becomes the 7th. Changing the order
    // changes the expected dates.
    const std::vector<Case> cases = {
        {EditProgressView::DateField::started, QDate(2024, 3, 12), march(10), march(10)},
        {EditProgressView::DateField::started, QDate(2024, 3, 7), march(7), march(10)},
        {EditProgressView::DateField::finished, QDate(2024, 3, 20), march(7), testNow()},
        {EditProgressView::DateField::finished, QDate(2024, 3, 1), march(7), march(7)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.day.toString(Qt::ISODate).toStdString());
        editor.view.datePickerDidChange(test.field, test.day);
        EXPECT_EQ(editor.view.startDate(), test.start);
        EXPECT_EQ(editor.view.endDate(), test.finish);
        EXPECT_LE(*editor.view.startDate(), *editor.view.endDate());
        // The limit is a moment, not just a day: noon on 15 March would already be too late, as
        // the clock stands at 10:00.
        EXPECT_LE(*editor.view.endDate(), testNow());
    }
    // The delegate receives the date after clamping, 7 March, rather than the 1 March that was
    // picked.
    EXPECT_EQ(editor.delegate->finish, march(7));

    // Opening an empty field fills it with the present moment (reported), within the bounds.
    Editor empty;
    empty.view.setDates(std::nullopt, std::nullopt);
    empty.view.beginEditing(EditProgressView::DateField::finished);
    // Opening the finish field fills that date alone; the missing start is neither filled nor
    // reported.
    EXPECT_EQ(empty.delegate->calls, QStringList{"finish"});
    EXPECT_EQ(empty.view.endDate(), testNow());
    empty.view.datePicker(EditProgressView::DateField::finished)->hide();
}

TEST(EditProgressView, StatisticsRowOpensTheChart) {
    // Without animations the hidden flags have their final values as soon as the tap returns, so
    // they can be checked without waiting. The setting is shared by all tests, hence the reset at
    // the end; the checks are EXPECTs, which do not return before it.
    Animations::setEnabled(false);
    Editor editor;
    EXPECT_FALSE(editor.view.isShowingStatistics());
    EXPECT_TRUE(editor.view.progressDetailsContainerView()->isHidden());
    editor.view.statisticsShowMoreDidTap();
    EXPECT_FALSE(editor.view.progressDetailsContainerView()->isHidden());
    // The separator below the row appears together with the chart.
    EXPECT_FALSE(editor.view.statisticsShowMoreBottomSeparatorView()->isHidden());
    editor.view.statisticsShowMoreDidTap();
    EXPECT_TRUE(editor.view.progressDetailsContainerView()->isHidden());
    Animations::setEnabled(true);
}

TEST(ProgressDetailsView, ScrollsToTheEndOfTheBars) {
    Animations::setEnabled(false);
    // Each bar takes 48 points, followed by two margins of 16. For 28 bars this gives 1344 + 32 -
    // 400 = 976. For 3 bars it gives 144 + 32 - 400 = -224: a negative offset, which moves a short
    // chart to the right edge instead of leaving it on the left.
    struct Case {
        int bars;
        double offset;
    };
    // 400 wide: the end of the bars lies 16 points inside the right edge.
    for (const Case& test :
         std::vector<Case>{{28, 28 * 48 + 16 + 16 - 400.0}, {3, 3 * 48 + 16 + 16 - 400.0}}) {
        SCOPED_TRACE(test.bars);
        ProgressDetailsView view;
        view.resize(400, 220);
        view.show();
        // chartData is a plain field, so assigning it has no effect on the chart until reloadChart
        // reads it.
        view.chartData = QList<ChartDataEntry>(test.bars, bar(0.5f));
        EXPECT_TRUE(view.chartView()->barEntries().empty()) << "data alone draws nothing";
        view.reloadChart();
        EXPECT_EQ(view.chartView()->barEntries().size(), size_t(test.bars));
        EXPECT_DOUBLE_EQ(view.chartView()->scrollView()->contentOffset().x(), test.offset);
    }
    Animations::setEnabled(true);
}

TEST(PlainCircularProgressBar, RingGeometryAndDrawing) {
    PlainCircularProgressBar ring;
    ring.resize(44, 44);
    // The rectangle is inset by half the ring width on each side, so the stroke stays inside the
    // view. The width starts at 5, giving an inset of 2.5 and a side of 44 - 5 = 39; a width of 9
    // gives 4.5 and 35.
    EXPECT_EQ(ring.ringRect(QRectF(0, 0, 44, 44)), QRectF(2.5, 2.5, 39, 39));
    EXPECT_EQ(ring.ringRect(QRectF(0, 0, 60, 30)), QRectF(2.5, 2.5, 55, 25))
        << "a wide view draws an ellipse";
    ring.setRingWidth(9);
    EXPECT_EQ(ring.ringRect(QRectF(0, 0, 44, 44)), QRectF(4.5, 4.5, 35, 35));
    EXPECT_DOUBLE_EQ(ring.lineWidth(), 5) << "the stroke keeps the width the ring was made with";

    // Half a ring runs clockwise from the top: the right side is coloured, the left side is the track.
    ring.setRingWidth(5);
    ring.setColor(QColor(255, 0, 0));
    ring.setTrackColor(QColor(0, 0, 255));
    ring.setProgress(0.5);
    const QImage half = ring.grab().toImage();
    // The point (41, 22) lies in the right-hand band of the ring at mid-height, and (2, 22) in the
    // left-hand band. The coordinates count on one image pixel per widget unit. The limit of 200
    // leaves room for smoothed edges.
    EXPECT_GT(half.pixelColor(41, 22).red(), 200);
    EXPECT_GT(half.pixelColor(2, 22).blue(), 200);
    // NaN, as 0 divided by 0 gives, has to be drawn as no progress: the pixel that was red before
    // must lose its colour.
    ring.setProgress(std::numeric_limits<double>::quiet_NaN());
    const QImage none = ring.grab().toImage();
    EXPECT_LT(none.pixelColor(41, 22).red(), 50);
}

TEST(BooksHorizontalListView, CoversAndTaps) {
    BooksHorizontalListView strip;
    strip.resize(400, 150);
    strip.show();
    EXPECT_EQ(strip.itemSize(), QSize(100, 150));

    QList<Book> books;
    for (const char* title : {"One", "Two", "Three"}) {
        // The title is also passed as the identifier, which is why the taps further down are
        // compared with "Three".
        Book book(QString::fromLatin1(title), nullptr);
        book.title = QString::fromLatin1(title);
        books.append(book);
    }
    BooksHorizontalListView::Snapshot snapshot;
    snapshot.appendSections({BookSection::books});
    snapshot.appendItems(std::vector<Book>(books.begin(), books.end()), BookSection::books);
    strip.apply(snapshot);
    const auto cells = strip.visibleCells();
    // Stops the test here if the count is wrong, since the lines below index into the cells.
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0]->size(), QSize(100, 150)); // three fit: full height, no scroll bar
    EXPECT_FALSE(strip.collectionView()->horizontalScrollBar()->isVisible());
    EXPECT_EQ(cells[0]->x() + cells[0]->width() + BooksHorizontalListView::lineSpacing, cells[1]->x());
    EXPECT_EQ(cells[0]->x(), BooksHorizontalListView::sectionInset);
    // Generated covers arrive for books without pictures.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !cells[2]->loadingImageView()->isLoading(); }));

    // A cover that arrives for another book than the cell shows is dropped; one for the same identifier is
    // shown even when other fields differ.
    cells[0]->reset();
    cells[0]->configure(books[1]);
    // Setting no image puts the cell back into its loading state, so isLoading shows whether the
    // next cover was accepted.
    cells[0]->loadingImageView()->setImage(std::nullopt);
    cells[0]->coverDidLoad(books[0], coverImage(Qt::red, QStringLiteral("One")));
    EXPECT_TRUE(cells[0]->loadingImageView()->isLoading());
    Book sameId = books[1];
    sameId.title = QStringLiteral("Renamed");
    cells[0]->coverDidLoad(sameId, coverImage(Qt::red, QStringLiteral("Two")));
    EXPECT_FALSE(cells[0]->loadingImageView()->isLoading());

    class Taps : public BooksHorizontalListViewDelegate {
    public:
        QStringList ids;
        void didSelectBook(const Book& book) override { ids << book.id; }
    };
    auto taps = std::make_shared<Taps>();
    strip.setDelegate(taps);
    // Index 2 is the third book. Index 7 is past the end and must be ignored, so one identifier is
    // recorded for two calls.
    strip.didSelectItem(2);
    strip.didSelectItem(7);
    EXPECT_EQ(taps->ids, QStringList{"Three"});

    // A long series loads the covers near the visible part only, and more as the strip scrolls.
    BooksHorizontalListView::Snapshot many;
    many.appendSections({BookSection::books});
    // Sixty covers are far wider than the 400 points of the strip, so the last ones start well
    // outside the visible part.
    for (int index = 0; index < 60; ++index) {
        Book book(QStringLiteral("M%1").arg(index), nullptr);
        many.appendItems({book}, BookSection::books);
    }
    strip.apply(many);
    const auto longCells = strip.visibleCells();
    // There is a cell for each of the 60 books from the start. What is put off is giving a cell
    // its book, so the checks below look at book() and not at the number of cells.
    ASSERT_EQ(longCells.size(), 60u);
    // Too many to fit: the covers stand above the scroll bar, whole.
    testsupport::drainMainQueue();
    EXPECT_TRUE(strip.collectionView()->horizontalScrollBar()->isVisible());
    EXPECT_LE(longCells[0]->y() + longCells[0]->height(), strip.collectionView()->viewport()->height());
    EXPECT_LT(longCells[0]->height(), 150);
    EXPECT_TRUE(longCells[0]->book().has_value());
    EXPECT_FALSE(longCells[59]->book().has_value());
    strip.collectionView()->horizontalScrollBar()->setValue(
        strip.collectionView()->horizontalScrollBar()->maximum());
    // Checked right after the scroll bar moves, without waiting, so the cells coming into view
    // must get their books during the scroll itself.
    EXPECT_TRUE(longCells[59]->book().has_value());

    // An empty snapshot empties the strip.
    BooksHorizontalListView::Snapshot empty;
    empty.appendSections({BookSection::books});
    strip.apply(empty);
    EXPECT_TRUE(strip.visibleCells().empty());
    // These pointers come from the first snapshot, two applies ago. The loop relies on the strip
    // hiding cells it no longer needs and keeping them alive, not deleting them.
    for (BookCoverCollectionViewCell* cell : cells)
        EXPECT_TRUE(cell->isHidden());
}

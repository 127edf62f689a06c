/*
 * Combines real storage, calendar and book logic with fakes at the edges of the presenter, so a
 * test checks both what was saved and what was shown or asked for. PresenterFixture wires them
 * together: the failing service wraps the library's own service, and the presenter gets that
 * wrapper along with the fake view and coordinator. The fakes keep what they are told in public
 * fields: plain values hold the latest call, while vectors and counters keep a history. Failure
 * flags are read at the moment of a call, so a test can open a presenter normally and switch a
 * failure on afterwards.
 */
#pragma once
// Shared ground of the details tests: a real library in a fresh group container with its own preferences,
// a book service over it whose clock the test sets, and stand-ins for the screen, the coordinator, the
// review service and a book service that can be made to fail.

#include "app/details/Detailing.h"
#include "app/details/NewBookDetailsPresenter.h"
#include "app/details/NewBookDetailsViewProtocol.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "kit/services/BookService.h"
#include "kit/services/HapticFeedbackService.h"
#include "kit/services/ReviewService.h"
#include "platform/core/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace detailstest {

using namespace shelvara;

// The moment the tests run at: 15 March 2024, 10:00 UTC.
QDateTime testNow();
// A day of March 2024 at noon, UTC.
QDateTime march(int day);

// A real library in its own folder, with a book service whose clock is testNow().
class DetailsLibrary {
public:
    DetailsLibrary();

    // Declared first and therefore destroyed last: the factory holds a raw pointer to it. Keep it
    // above factory when reordering the members.
    std::unique_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<AppRepositoryFactory> factory;
    // Asks testNow() for the present moment and uses UTC with a US English locale, so days and
    // date texts do not depend on the machine.
    UserCalendar calendar;
    std::shared_ptr<BookService> bookService;

    void addBook(const Book& book);
    void addProgress(const Progress& progress);
    std::optional<Book> stored(const QString& id);
    QList<Progress> progress(const QString& bookId);
};

// A picture standing in for a cover, in the colour.
QImage coverImage(const QColor& colour, const QString& title);

// The editor stand-in: records what the presenter tells it.
class FakeEditor : public EditProgressViewProtocol {
public:
    std::optional<ReadStatus> status;
    // -1 means setValue has not been called; 0 is a real page number and could not serve as that
    // mark.
    qint64 value = -1;
    qint64 maxValue = -1;
    // Empty both before setDates is called and after it clears the date.
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    QList<ChartDataEntry> chart;
    // Counts redraws apart from the data: setChartData leaves it alone, so a test can notice data
    // that was handed over without a reload. PresenterFixture::open waits for it to leave 0.
    int chartReloads = 0;

    void setReadStatus(ReadStatus readStatus) override { status = readStatus; }
    void setValue(qint64 newValue, qint64 newMax) override {
        value = newValue;
        maxValue = newMax;
    }
    void setDates(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end) override {
        startDate = start;
        endDate = end;
    }
    void setChartData(const QList<ChartDataEntry>& entries) override { chart = entries; }
    void reloadChart() override { ++chartReloads; }
};

// The screen stand-in: records what the presenter shows.
class FakeDetailsView : public NewBookDetailsViewProtocol {
public:
    FakeEditor editor;
    // Two levels of optional: the outer one is empty until setImage is called, the inner one is
    // empty when it was called without a picture.
    std::optional<std::optional<QImage>> image;
    // With a single optional, a text that was not set yet and one that was set to nothing look the
    // same. The same goes for the texts below.
    std::optional<QString> title;
    std::optional<QString> authors;
    std::optional<QString> language;
    std::optional<QString> pages;
    std::optional<QString> year;
    std::optional<QString> loan;
    std::optional<QString> personalComment;
    // Starts below 0 so that a rating of 0 shows up as a call.
    double rating = -1;
    std::optional<BookState> state;
    QList<Tag> tags;
    std::optional<Series> series;
    QList<Book> seriesBooks;
    // The series may rightly be empty, so its value cannot show that the presenter has answered.
    // This counter can, and PresenterFixture::open waits on it.
    int seriesCalls = 0;
    QList<Quote> quotes;
    int expansions = 0;
    std::optional<bool> amazonHidden;
    std::optional<bool> googleHidden;
    std::optional<bool> goodreadsHidden;
    std::optional<bool> editVisible;
    // Holds the whole sequence of modes, oldest first, so a test can check the steps in between as
    // well as the last one.
    std::vector<DetailsDismissButtonMode> modes;
    std::vector<double> progress;
    std::vector<ShareItems> shares;
    // Keeps the latest alert only: a second alert replaces the title and the actions of the first.
    std::optional<QString> alertTitle;
    std::vector<platform::AlertAction> alertActions;

    // Has the same 2:3 shape as the 400 by 600 picture from coverImage, at half its size.
    QSizeF coverSize() const override { return QSizeF(200, 300); }
    QRectF coverBounds() const override { return QRectF(0, 0, 200, 300); }
    EditProgressViewProtocol& editProgressContainerView() override { return editor; }
    void setImage(const std::optional<QImage>& value) override { image = value; }
    void setRating(double value) override { rating = value; }
    void setLanguage(const std::optional<QString>& value) override { language = value; }
    void setTitle(const std::optional<QString>& value) override { title = value; }
    void setAuthors(const std::optional<QString>& value) override { authors = value; }
    // This setter and the next three drop their values. A test about categories, publisher, ISBN
    // or description needs a new field here first.
    void setCategories(const std::optional<QString>&) override {}
    void setPublisher(const std::optional<QString>&) override {}
    void setIsbn(const std::optional<QString>&) override {}
    void setDescription(const std::optional<QString>&) override {}
    void setBookState(BookState value) override { state = value; }
    void setPersonalComment(const std::optional<QString>& value) override { personalComment = value; }
    void setTags(const QList<Tag>& value) override { tags = value; }
    void setSeries(const std::optional<Series>& value, const QList<Book>& books) override {
        series = value;
        seriesBooks = books;
        ++seriesCalls;
    }
    void setQuotes(const QList<Quote>& value) override { quotes = value; }
    void expandQuotes() override { ++expansions; }
    void setAmazonButtonHidden(bool hidden) override { amazonHidden = hidden; }
    void setGoogleBookButtonHidden(bool hidden) override { googleHidden = hidden; }
    void setGoodreadsButtonHidden(bool hidden) override { goodreadsHidden = hidden; }
    void setLoan(const std::optional<QString>& value) override { loan = value; }
    void setPages(const std::optional<QString>& value) override { pages = value; }
    void setYear(const std::optional<QString>& value) override { year = value; }
    void setEditButtonVisible(bool visible) override { editVisible = visible; }
    void setDismissButton(DetailsDismissButtonMode mode) override { modes.push_back(mode); }
    void setProgress(double fraction) override { progress.push_back(fraction); }
    void presentShareSheet(const ShareItems& items) override { shares.push_back(items); }
    // Leaves the records in place, so they can still be read after the presenter has torn the view
    // down.
    void tearDown() override {}
    // The message and the style are ignored, so tests can check an alert by its title and buttons
    // but not by its message.
    void showAlert(const std::optional<QString>& alertTitleText, const std::optional<QString>&,
                   const std::vector<platform::AlertAction>& actions, platform::AlertStyle) override {
        alertTitle = alertTitleText;
        alertActions = actions;
    }
    // Chooses the alert button with the title.
    bool choose(const QString& buttonTitle);
};

// The coordinator stand-in: records each flow asked for.
class FakeDetailing : public Detailing {
public:
    // The flows in the order they were asked for. Opened links and finish are missing here on
    // purpose of the checks: they go to opened and finishes.
    QStringList calls;
    std::optional<Book> editedBook;
    QList<Tag> tagsGiven;
    std::optional<Series> seriesGiven;
    std::optional<Book> bookShown;
    // The outer optional is empty until showQuote is called. An empty inner one means the call
    // came without an existing quote.
    std::optional<std::optional<Quote>> quoteGiven;
    std::vector<QUrl> opened;
    // Weak like the four pointers after it, so the fake does not keep a presenter alive. A test
    // has to hold the presenter itself and lock the pointer before calling back through it.
    std::weak_ptr<NewBookDetailsPresenter> delegate;
    std::weak_ptr<TaggingCoordinatorDelegate> tagDelegate;
    std::weak_ptr<SeriesAddingCoordinatorDelegate> seriesDelegate;
    std::weak_ptr<SelectContactPresenterDelegate> contactDelegate;
    std::weak_ptr<QuoteCoordinatorDelegate> quoteDelegate;
    int finishes = 0;

    void edit(const Book& book, const std::shared_ptr<NewBookDetailsPresenter>& presenter) override {
        calls << QStringLiteral("edit");
        editedBook = book;
        delegate = presenter;
    }
    // Stays false even after edit has been called, so code that asks sees no editing in progress.
    bool isEditing() override { return false; }
    void showTags(const QList<Tag>& tags,
                  const std::shared_ptr<TaggingCoordinatorDelegate>& target) override {
        calls << QStringLiteral("tags");
        tagsGiven = tags;
        tagDelegate = target;
    }
    void showSeries(const std::optional<Series>& series,
                    const std::shared_ptr<SeriesAddingCoordinatorDelegate>& target) override {
        calls << QStringLiteral("series");
        seriesGiven = series;
        seriesDelegate = target;
    }
    void showBook(const Book& book) override {
        calls << QStringLiteral("book");
        bookShown = book;
    }
    void showQuote(const std::optional<Quote>& quote,
                   const std::shared_ptr<QuoteCoordinatorDelegate>& target) override {
        calls << QStringLiteral("quote");
        quoteGiven = quote;
        quoteDelegate = target;
    }
    void lend(const std::shared_ptr<SelectContactPresenterDelegate>& picker) override {
        calls << QStringLiteral("lend");
        contactDelegate = picker;
    }
    void open(const QUrl& url) override { opened.push_back(url); }
    void dismissLastPresented() override { calls << QStringLiteral("dismissLast"); }
    void finish() override { ++finishes; }
};

class CountingReviewService : public ReviewService {
public:
    // Atomic, so the count stays right whichever thread asks for the review.
    std::atomic<int> reviews{0};
    void showReview() override { ++reviews; }
    // Left uncounted, so reviews reflects calls to showReview alone.
    void showReviewAtStartup() override {}
};

// The real book service, whose saves and deletions can be made to fail.
class FailingBookService : public BookServiceProtocol {
public:
    explicit FailingBookService(std::shared_ptr<BookServiceProtocol> inner) : m_inner(std::move(inner)) {}
    // Affects the overload of update that saves a book with its progress. The overload for quotes
    // is forwarded without being counted or refused.
    bool failUpdates = false;
    bool failDeletions = false;
    // Affects chartData alone. Both updatedChartData overloads return their result directly, have
    // no error to deliver and go on to the real service.
    bool failCharts = false;
    // Counts attempts, refused ones included, so a test can show that a save was tried and then
    // failed.
    int updates = 0;
    int deletions = 0;

    void allQuotes(Completion<QList<Quote>> completion) override {
        m_inner->allQuotes(std::move(completion));
    }
    void deleteQuote(const Quote& quote, const Book& book, Completion<bool> completion) override {
        m_inner->deleteQuote(quote, book, std::move(completion));
    }
    void update(const Quote& quote, const Quote& with, const Book& book,
                Completion<bool> completion) override {
        m_inner->update(quote, with, book, std::move(completion));
    }
    void add(const Quote& quote, const Book& to, Completion<bool> completion) override {
        m_inner->add(quote, to, std::move(completion));
    }
    void deleteBook(const Book& book, Completion<bool> completion) override;
    void isStored(const Book& book, Completion<bool> completion) override {
        m_inner->isStored(book, std::move(completion));
    }
    void relatedSeriesBooks(const Book& book, Completion<QList<Book>> completion) override {
        m_inner->relatedSeriesBooks(book, std::move(completion));
    }
    void chartData(const Book& book, ReadStatus readStatus, Completion<ChartData> completion) override;
    ChartData updatedChartData(const Book& book, const QList<Progress>& progresses, qint64 newValue,
                               const QDateTime& day) override {
        return m_inner->updatedChartData(book, progresses, newValue, day);
    }
    ChartData updatedChartData(const Book& book, const QList<Progress>& progresses,
                               ReadStatus newReadStatus) override {
        return m_inner->updatedChartData(book, progresses, newReadStatus);
    }
    void update(const Book& from, const Book& to, const std::optional<Progress>& oldProgress,
                const std::optional<Progress>& updatedProgress, Completion<bool> completion) override;
    std::optional<QUrl> amazonAffiliateLink(const Book& book) override {
        return m_inner->amazonAffiliateLink(book);
    }

private:
    // Shared with the creator: in PresenterFixture it is the same object as library.bookService,
    // so a test can also call the real service past the flags.
    std::shared_ptr<BookServiceProtocol> m_inner;
};

// Everything a presenter test needs.
struct PresenterFixture {
    // Must stay the first member, because the initializer of service reads library.bookService.
    // Presenters receive a raw pointer to library.defaults, so they must not outlive the fixture.
    DetailsLibrary library;
    std::shared_ptr<FailingBookService> service = std::make_shared<FailingBookService>(library.bookService);
    std::shared_ptr<CountingReviewService> review = std::make_shared<CountingReviewService>();
    QStringList notices;
    QStringList noticeDetails;
    // Empty until the constructor body fills it, since its callback writes to the two lists above.
    std::shared_ptr<HapticFeedbackService> feedback;
    std::shared_ptr<FakeDetailing> coordinator = std::make_shared<FakeDetailing>();
    std::shared_ptr<FakeDetailsView> view = std::make_shared<FakeDetailsView>();

    PresenterFixture();
    // A presenter for the book, attached to the view, once its chart data has arrived.
    std::shared_ptr<NewBookDetailsPresenter> open(const Book& book);
    qint64 addedBooksCount() const;
    // Needs at least one setDismissButton call beforehand: back() on an empty vector is undefined.
    DetailsDismissButtonMode mode() const { return view->modes.back(); }
};

// Waits for the main queue and the store to settle.
void settle();

} // namespace detailstest

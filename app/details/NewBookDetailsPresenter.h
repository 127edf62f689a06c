#pragma once
// The logic of the details screen of one book. It keeps the book as opened (`book`) and a working copy
// (`updatedBook`) that every edit of the screen changes; nothing is written until the reader saves, and the
// left bar button tells whether leaving saves, closes or deletes. Moving a found book into the library or
// the wishlist is an edit of the working copy like any other. The flows it starts (the book form, tags,
// series, quotes, loans, another book, outside pages) go through the coordinator's Detailing role, and
// their results come back to the delegate roles below.
//
// A stored book can be deleted while its details are open (by a list's delete that waited, by Delete All
// Books, by another program): the presenter follows the library's changes, and once its book is gone the
// flow ends, with the book form and every sheet over it, and one notice says why. A save that meets the
// deleted book (the store refuses it rather than store the book again) ends the flow the same way.
//
// Service and cover answers may come on any queue; the presenter moves to the main queue before it touches
// its state or the screen, and drops an answer that finds it or its screen gone.

#include "app/details/DetailsDismissButtonMode.h"
#include "app/details/NewBookDetailsPresenterProtocol.h"
#include "app/shell/flow/InsertCoordinatorDelegate.h"
#include "app/shell/flow/QuoteCoordinatorDelegate.h"
#include "app/shell/flow/SelectContactPresenterDelegate.h"
#include "app/shell/flow/SeriesAddingCoordinatorDelegate.h"
#include "app/shell/flow/StoreChangeReload.h"
#include "app/shell/flow/TaggingCoordinatorDelegate.h"
#include "kit/model/Book.h"
#include "kit/model/ChartData.h"
#include "kit/model/Quote.h"
#include "kit/services/UserCalendar.h"

#include <QList>
#include <memory>

namespace platform {
class NotificationCenter;
class UserDefaults;
} // namespace platform

namespace shelvara {

class BookServiceProtocol;
class Detailing;
class FeedbackService;
class NewBookDetailsViewProtocol;
class ReviewService;

class NewBookDetailsPresenter : public NewBookDetailsPresenterProtocol,
                                public TaggingCoordinatorDelegate,
                                public SeriesAddingCoordinatorDelegate,
                                public SelectContactPresenterDelegate,
                                public InsertCoordinatorDelegate,
                                public QuoteCoordinatorDelegate,
                                public std::enable_shared_from_this<NewBookDetailsPresenter> {
public:
    // calendar: the clock (loan dates, the day of a page edit) and the zone and locale of dates and years.
    // userDefaults: where the count of added books is kept (the program's standard preferences when null).
    // notificationCenter: where the library's changes are announced (the default centre when null).
    NewBookDetailsPresenter(Book book, bool showDismiss, std::shared_ptr<BookServiceProtocol> bookService,
                            std::shared_ptr<ReviewService> reviewService,
                            std::shared_ptr<FeedbackService> feedbackService,
                            std::shared_ptr<Detailing> detailingCoordinator,
                            UserCalendar calendar = UserCalendar(),
                            platform::UserDefaults* userDefaults = nullptr,
                            platform::NotificationCenter* notificationCenter = nullptr);

    // State, for the screen's collaborators and tests.
    const Book& book() const { return m_book; }
    const Book& updatedBook() const { return m_updatedBook; }
    const ChartData& chartData() const { return m_chartData; }
    const ChartData& updatedChartData() const { return m_updatedChartData; }
    const QList<Quote>& allQuotes() const { return m_allQuotes; }
    bool showDismiss() const { return m_showDismiss; }

    virtual DetailsDismissButtonMode dismissButtonMode() const;
    // The share of the book read for the ring: 0 without a page count, never outside 0 to 1.
    static double readFraction(const ChartData& data);

    // NewBookDetailsPresenterProtocol
    std::vector<KeyAction> keyActions() const override;
    void attach(const std::shared_ptr<NewBookDetailsViewProtocol>& view) override;
    void detachView() override;
    void dismissAction() override;
    void toggleLibrary() override;
    void toggleWishlist() override;
    void readStatusDidChange(ReadStatus status) override;
    void currentPageDidChange(qint64 page) override;
    void startDateDidChange(const std::optional<QDateTime>& date) override;
    void finishDateDidChange(const std::optional<QDateTime>& date) override;
    void setPageCount(qint64 pageCount) override;
    void personalCommentDidChange(const std::optional<QString>& comment) override;
    void edit() override;
    void showTags() override;
    void showSeries() override;
    void showSeriesBook(const Book& book) override;
    void addQuote() override;
    void editQuote(const Quote& quote) override;
    void toggleLoan() override;
    void openAmazon() override;
    void openGoogleBooks() override;
    void openGoodreads() override;
    void share() override;

    // Results of the flows started from the screen.
    // The book form saved the book: both copies become it and the screen shows it anew.
    void didUpdateBook(const Book& book);
    // InsertCoordinatorDelegate: the same.
    void didSaveBook(const Book& book) override { didUpdateBook(book); }
    // The book form's save found the book deleted: its changes are lost.
    void didFindBookDeleted() override { bookWasDeleted(true); }
    // The book was found deleted: the flow ends, with one notice saying that the changes were not saved when
    // there were some (made here, or `changesLost` in the book form), quietly otherwise; while a save or a
    // delete of this screen is on its way, its answer ends it instead. Once only.
    void bookWasDeleted(bool changesLost = false);
    void didSelectTags(const QList<Tag>& tags) override;
    void didSelectSeries(const std::optional<Series>& series) override;
    // A quote came back from the editor: added, changed in place, or removed when its text is empty.
    void didSaveQuote(const Quote& quote) override;
    void didDeleteQuote(const Quote& quote) override;
    // The book is lent to the contact from now on.
    void didSelectContact(const Contact& contact) override;

protected:
    virtual void reloadChartData(const Book& book);
    virtual void show(const Book& book);
    virtual void showLoan(const Book& book);
    virtual void save();
    virtual void showDeleteAlert();

private:
    void toggleState(BookState target);
    // The service answered the save.
    void didSave(const platform::Result<bool>& result);
    // What the screen changed and a failed save did not store, as the failure's notice names it.
    QStringList unsavedChanges() const;
    // Whether the screen shows a change of the book or its progress that is not stored.
    bool hasUnsavedChanges() const;
    void updateChart(const ChartData& data);
    void refreshDismissButton();
    void requestSeriesBooks(const Book& book);
    void rebuildQuotes(const Book& book);
    void writeQuoteTexts();
    std::shared_ptr<NewBookDetailsViewProtocol> view() const { return m_view.lock(); }
    // The library changed: whether the stored book is still there.
    void checkBookStillStored();

    std::weak_ptr<NewBookDetailsViewProtocol> m_view;
    std::shared_ptr<BookServiceProtocol> m_bookService;
    std::shared_ptr<ReviewService> m_reviewService;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<Detailing> m_detailingCoordinator;
    bool m_showDismiss;
    // A save is on its way to the store.
    bool m_saving = false;
    // The book's delete is on its way to the store.
    bool m_deleting = false;
    // The book was found deleted; the flow is ending.
    bool m_bookDeleted = false;
    Book m_book;
    Book m_updatedBook;
    ChartData m_chartData;
    ChartData m_updatedChartData;
    QList<Quote> m_allQuotes;
    UserCalendar m_calendar;
    platform::UserDefaults* m_userDefaults;
    // Last, so that it goes first: no notice reaches a presenter being destroyed.
    StoreChangeReload m_storeChanges;
};

} // namespace shelvara

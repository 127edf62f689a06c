/*
 * Drives the details screen of one book by holding two copies of it, m_book as stored and
 * m_updatedBook with the reader's edits, and a matching pair of chart data. Edits change only the
 * second copy, redraw what they affect and recompute the left button, whose mode comes from
 * comparing the pairs. The stored copy is replaced only when the book form hands back a book.
 * Service answers come back through onMain with a weak pointer to the presenter, and they ask for
 * the view again before drawing. The flags m_saving, m_deleting and m_bookDeleted keep save,
 * delete and an outside deletion from overlapping.
 */
#include "app/details/NewBookDetailsPresenter.h"
#include "app/shell/books/BookActionText.h"
#include "app/shell/flow/NotSaved.h"
#include "app/shell/flow/OnMain.h"

#include "app/details/Detailing.h"
#include "app/details/DetailsTextFormat.h"
#include "app/details/NewBookDetailsViewProtocol.h"
#include "kit/model/Preferences.h"
#include "kit/services/BookService.h"
#include "kit/services/BookServiceProtocol.h"
#include "kit/services/FeedbackService.h"
#include "kit/services/ReviewService.h"
#include "platform/core/Localized.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>
#include <cmath>

namespace shelvara {

namespace {

// Used for both chart copies until the service answers, so their progress lists compare equal and
// an unloaded chart does not count as an edit.
ChartData emptyChartData() {
    return ChartData(0, 0, {}, {});
}

QString presenterText(const char* key) {
    return platform::Localized::string(QString::fromLatin1(key));
}

} // namespace

// The book is copied into m_book and then moved into m_updatedBook. Members are initialised in the
// order the class declares them, so m_book has to stay declared before m_updatedBook or it would
// copy a moved-from book. Nothing in this body may use weak_from_this or shared_from_this, as no
// shared_ptr owns the object yet; the first filling of the screen waits for attach. A null
// userDefaults or notificationCenter selects the shared one.
NewBookDetailsPresenter::NewBookDetailsPresenter(Book book, bool showDismiss,
                                                 std::shared_ptr<BookServiceProtocol> bookService,
                                                 std::shared_ptr<ReviewService> reviewService,
                                                 std::shared_ptr<FeedbackService> feedbackService,
                                                 std::shared_ptr<Detailing> detailingCoordinator,
                                                 UserCalendar calendar, platform::UserDefaults* userDefaults,
                                                 platform::NotificationCenter* notificationCenter)
    : m_bookService(std::move(bookService)), m_reviewService(std::move(reviewService)),
      m_feedbackService(std::move(feedbackService)), m_detailingCoordinator(std::move(detailingCoordinator)),
      m_showDismiss(showDismiss), m_book(book), m_updatedBook(std::move(book)), m_chartData(emptyChartData()),
      m_updatedChartData(emptyChartData()), m_calendar(std::move(calendar)),
      m_userDefaults(userDefaults ? userDefaults : &platform::UserDefaults::standard()) {
    rebuildQuotes(m_book);
    // Whether the screen shows or a sheet over it does, a deleted book ends the whole flow.
    m_storeChanges.follow(
        notificationCenter ? *notificationCenter : platform::NotificationCenter::defaultCenter(), *this,
        [] { return true; }, [this] { checkBookStillStored(); });
}

// The book stores only quote texts, so ids are made here and last until the next rebuild. A quote
// handed out before a rebuild no longer matches by id afterwards, and didSaveQuote would then
// append it.
void NewBookDetailsPresenter::rebuildQuotes(const Book& book) {
    m_allQuotes.clear();
    for (const QString& quoteText : book.quoteList)
        m_allQuotes.append(Quote(platform::makeUuidString(), quoteText, book));
}

// Filling the screen
// -----------------------------------------------------------------------------------------------------------

void NewBookDetailsPresenter::attach(const std::shared_ptr<NewBookDetailsViewProtocol>& view) {
    m_view = view;
    // Shows the edited copy, so field edits made before a view was attached appear in it.
    show(m_updatedBook);
}

// Edits and service answers still work after this; they just skip the drawing.
void NewBookDetailsPresenter::detachView() {
    m_view.reset();
}

// Fills the whole screen from the given book. Cover, chart and series books are requested here and
// arrive through callbacks, while the plain fields are set directly. The quotes come from
// m_allQuotes and not from the argument, so rebuildQuotes must have run for this book first.
void NewBookDetailsPresenter::show(const Book& book) {
    std::weak_ptr<NewBookDetailsPresenter> weak = weak_from_this();
    if (auto shown = view()) {
        book.getImageOrPlaceholder(
            shown->coverSize(), shown->coverBounds(), [weak](Book::ImageResult result) {
                onMain(weak, [result = std::move(result)](NewBookDetailsPresenter& self) {
                    // The view is asked for again, because it may have been detached while the
                    // image loaded. A failed load passes no image, which leaves the choice of what
                    // to show to the screen.
                    auto screen = self.view();
                    if (!screen)
                        return;
                    screen->setImage(result ? std::optional<QImage>(result->second) : std::nullopt);
                });
            });
    }
    reloadChartData(book);
    if (auto shown = view()) {
        shown->setRating(book.averageRating.value_or(0));
        shown->setLanguage(book.language ? std::optional<QString>(book.language->toUpper()) : std::nullopt);
        shown->setTitle(book.title);
        shown->setAuthors(book.authors());
        shown->setCategories(book.categories());
        shown->setPublisher(book.publisher);
        shown->setIsbn(book.isbn13);
        shown->setDescription(book.description);
        shown->setBookState(book.state);
        shown->setPersonalComment(book.personalComment);
        shown->editProgressContainerView().setDates(book.startReadingDate, book.endReadingDate);
        shown->setTags(book.tagList);
    }
    requestSeriesBooks(book);
    // Only the presence of a link matters here; openAmazon asks for the link again when the button
    // is pressed.
    const bool hasAmazonLink = m_bookService->amazonAffiliateLink(book).has_value();
    auto shown = view();
    if (!shown)
        return;
    shown->setQuotes(m_allQuotes);
    shown->setAmazonButtonHidden(!hasAmazonLink);
    // A link button without an address would do nothing: it is hidden.
    shown->setGoogleBookButtonHidden(!book.googleBookUrl());
    shown->setGoodreadsButtonHidden(!book.goodreadsUrl());
    showLoan(book);
    shown->setPages(book.pageCount ? std::optional<QString>(QString::number(*book.pageCount)) : std::nullopt);
    std::optional<QString> year;
    // A missing or invalid release date shows no year. The year is read from the day that
    // m_calendar gives for the release moment.
    if (book.releaseDate && book.releaseDate->isValid())
        year = QString::number(m_calendar.day(*book.releaseDate).year());
    shown->setYear(year);
    // A book that is in neither the library nor the wishlist cannot be edited. The state is that
    // of the edited copy, so toggleState repeats this line after each change.
    shown->setEditButtonVisible(m_updatedBook.state != BookState::none);
    refreshDismissButton();
}

// Sets the status at once and the chart when the service answers. On a failure the reader is told
// and both chart copies keep what they had.
void NewBookDetailsPresenter::reloadChartData(const Book& book) {
    if (auto shown = view())
        shown->editProgressContainerView().setReadStatus(book.readStatus);
    std::weak_ptr<NewBookDetailsPresenter> weak = weak_from_this();
    m_bookService->chartData(book, book.readStatus, [weak](platform::Result<ChartData> result) {
        onMain(weak, [result = std::move(result)](NewBookDetailsPresenter& self) {
            if (!result) {
                self.m_feedbackService->feedback(platform::fail(result.error()));
                return;
            }
            // Both copies take the answer, so progress counts as unchanged from here on and page
            // edits not yet saved give way to the loaded records.
            self.m_chartData = *result;
            self.m_updatedChartData = *result;
            self.updateChart(*result);
        });
    });
}

// The share of the book that is read, from 0 to 1: 150 of 300 pages gives 0.5, and 320 of 300 is
// cut to 1. A page count of zero or less gives 0 and avoids the division.
double NewBookDetailsPresenter::readFraction(const ChartData& data) {
    if (data.maxPages() <= 0)
        return 0;
    const double fraction = double(data.pagesRead()) / double(data.maxPages());
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

void NewBookDetailsPresenter::updateChart(const ChartData& data) {
    auto shown = view();
    if (!shown)
        return;
    // The bars are handed over before reloadChart, since the editor keeps them unseen until that
    // call. The editor's setters report nothing back, so this cannot loop into
    // currentPageDidChange.
    EditProgressViewProtocol& editor = shown->editProgressContainerView();
    editor.setChartData(data.chartDataEntry());
    editor.reloadChart();
    editor.setValue(data.pagesRead(), data.maxPages());
    shown->setProgress(readFraction(data));
}

// The mode is worked out afresh each time and not stored, so a method that changes the edited book
// or its progress has to end with this call or the button keeps its old meaning.
void NewBookDetailsPresenter::refreshDismissButton() {
    if (auto shown = view())
        shown->setDismissButton(dismissButtonMode());
}

// Reading progress and read status
// -----------------------------------------------------------------------------------------------------------

void NewBookDetailsPresenter::readStatusDidChange(ReadStatus status) {
    // Feedback comes only with a real change. currentPageDidChange calls this whenever the last
    // page is reached, also for a book already marked as read.
    if (status != m_updatedBook.readStatus)
        m_feedbackService->feedbackOnTap();
    // The status goes into the book first, because the service is given that book to work out the
    // new records.
    m_updatedBook.readStatus = status;
    // From the records as loaded: page edits made before a status change are replaced.
    m_updatedChartData = m_bookService->updatedChartData(m_updatedBook, m_chartData.progresses(), status);
    updateChart(m_updatedChartData);
    // The status may have changed because of a page and not a button, so the editor's buttons are
    // set from here as well.
    if (auto shown = view())
        shown->editProgressContainerView().setReadStatus(status);
    refreshDismissButton();
}

// Lets the page drive the status. With 300 pages, page 300 marks the book as read; page 120 of a
// book not being read switches it to reading and then records page 120; page 0 records the page
// and leaves the status alone.
void NewBookDetailsPresenter::currentPageDidChange(qint64 page) {
    const qint64 maxPages = m_updatedChartData.maxPages();
    if (page == maxPages) {
        readStatusDidChange(ReadStatus::read);
    } else {
        // The status change must come before the page is recorded: it rebuilds m_updatedChartData
        // from the loaded records, and done afterwards it would drop the new page.
        if (page > 0 && page < maxPages && m_updatedBook.readStatus != ReadStatus::reading)
            readStatusDidChange(ReadStatus::reading);
        m_updatedChartData = m_bookService->updatedChartData(m_updatedBook, m_updatedChartData.progresses(),
                                                             page, m_calendar.now());
        updateChart(m_updatedChartData);
    }
    refreshDismissButton();
}

// Takes a new page count and ignores zero and negative ones. The pages read so far are passed on
// unchanged, so the service works out the records again for the same page against the new total.
void NewBookDetailsPresenter::setPageCount(qint64 pageCount) {
    if (pageCount <= 0)
        return;
    m_updatedBook.pageCount = pageCount;
    m_updatedChartData = m_bookService->updatedChartData(m_updatedBook, m_updatedChartData.progresses(),
                                                         m_updatedChartData.pagesRead(), m_calendar.now());
    if (auto shown = view())
        shown->setPages(QString::number(pageCount));
    updateChart(m_updatedChartData);
    refreshDismissButton();
}

// The date is taken as given, and no value clears it. The progress editor is what keeps start,
// finish and today in order.
void NewBookDetailsPresenter::startDateDidChange(const std::optional<QDateTime>& date) {
    m_updatedBook.startReadingDate = date;
    refreshDismissButton();
}

void NewBookDetailsPresenter::finishDateDidChange(const std::optional<QDateTime>& date) {
    m_updatedBook.endReadingDate = date;
    refreshDismissButton();
}

void NewBookDetailsPresenter::personalCommentDidChange(const std::optional<QString>& comment) {
    m_updatedBook.personalComment = comment;
    refreshDismissButton();
}

// Library and wishlist
// -----------------------------------------------------------------------------------------------------------

void NewBookDetailsPresenter::toggleLibrary() {
    toggleState(BookState::library);
}

void NewBookDetailsPresenter::toggleWishlist() {
    toggleState(BookState::wishlist);
}

// Choosing the list the book is already in takes it out, and choosing the other one moves it: from
// library, a tap on library gives none and a tap on wishlist gives wishlist. Only the edited copy
// changes; the store is reached through dismissAction.
void NewBookDetailsPresenter::toggleState(BookState target) {
    if (m_updatedBook.state != target) {
        m_updatedBook.state = target;
        Preferences preferences(*m_userDefaults);
        // Counts each change into a list, so a move from library to wishlist adds one too. Taking
        // the book out does not lower the count.
        preferences.setAddedBooksCount(preferences.addedBooksCount() + 1);
        m_reviewService->showReview();
        m_feedbackService->feedbackOnTap();
        if (auto shown = view())
            shown->setBookState(target);
    } else {
        // For a stored book this turns the left button into delete. Nothing is removed until the
        // reader presses it and confirms the alert.
        m_updatedBook.state = BookState::none;
        m_feedbackService->feedbackOnTap();
        if (auto shown = view())
            shown->setBookState(BookState::none);
    }
    if (auto shown = view())
        shown->setEditButtonVisible(m_updatedBook.state != BookState::none);
    reloadChartData(m_updatedBook);
    refreshDismissButton();
}

// The left button, keyboard commands, saving and deleting
// -----------------------------------------------------------------------------------------------------------

DetailsDismissButtonMode NewBookDetailsPresenter::dismissButtonMode() const {
    // With no list chosen, the stored state decides: a book that was never stored just closes,
    // while one that was in a list is to be deleted. Other edits do not matter in this case.
    if (m_updatedBook.state == BookState::none)
        return m_book.state == BookState::none ? DetailsDismissButtonMode::close
                                               : DetailsDismissButtonMode::deleteItem;
    // Compares the full progress lists, while hasUnsavedChanges looks only at the latest entry of
    // each.
    const bool unchanged =
        m_book == m_updatedBook && m_chartData.progresses() == m_updatedChartData.progresses();
    return unchanged ? DetailsDismissButtonMode::close : DetailsDismissButtonMode::save;
}

// Delete and edit are offered in all three modes. Save or dismiss comes first when the left button
// does the same, and in delete mode there is no such extra command.
std::vector<KeyAction> NewBookDetailsPresenter::keyActions() const {
    switch (dismissButtonMode()) {
    case DetailsDismissButtonMode::save:
        return {KeyAction::save, KeyAction::deleteItem, KeyAction::edit};
    case DetailsDismissButtonMode::close:
        return {KeyAction::dismiss, KeyAction::deleteItem, KeyAction::edit};
    case DetailsDismissButtonMode::deleteItem:
        break;
    }
    return {KeyAction::deleteItem, KeyAction::edit};
}

void NewBookDetailsPresenter::dismissAction() {
    if (m_saving || m_deleting || m_bookDeleted)
        return; // the sheet closes when the save has ended, or stays with its edits when it failed
    // The mode is computed at the moment of the press, so the action follows the present edits
    // even if the button was drawn earlier.
    switch (dismissButtonMode()) {
    case DetailsDismissButtonMode::save:
        save();
        return;
    case DetailsDismissButtonMode::close:
        m_detailingCoordinator->finish();
        return;
    case DetailsDismissButtonMode::deleteItem:
        showDeleteAlert();
        return;
    }
}

void NewBookDetailsPresenter::save() {
    // The presenter stays until the service has answered; the step on the main queue holds it weakly.
    auto self = shared_from_this();
    // The store may wait for another program's write: the sheet takes no edit meanwhile, which the save
    // would drop.
    m_saving = true;
    if (auto shown = view())
        shown->setSaving(true);
    // Both versions of the book and of the latest progress are passed on. m_book is left
    // untouched, so after a failure the next attempt starts from the same stored values.
    m_bookService->update(
        m_book, m_updatedBook, m_chartData.mostRecentProgress(), m_updatedChartData.mostRecentProgress(),
        [self](platform::Result<bool> result) {
            // The service's callback owns the presenter, but the step queued from it does not. If
            // the screen's flow lets go of the presenter in between, the answer is dropped.
            std::weak_ptr<NewBookDetailsPresenter> weak = self;
            onMain(weak, [result](NewBookDetailsPresenter& presenter) { presenter.didSave(result); });
        });
}

void NewBookDetailsPresenter::didSave(const platform::Result<bool>& result) {
    // Cleared before anything else, because bookWasDeleted returns early while a save is marked as
    // running and the screen would then never close.
    m_saving = false;
    if (auto shown = view())
        shown->setSaving(false);
    // Nothing of the edit was stored: there is no book to keep it for.
    if (m_bookDeleted || (!result && result.error().is(BookServiceError::bookDeleted))) {
        // The flag may have been set by a notice during the save. bookWasDeleted does nothing when
        // it is set, so it is reset here and set again there.
        m_bookDeleted = false;
        bookWasDeleted();
        return;
    }
    if (result) {
        m_feedbackService->feedback(result);
        m_detailingCoordinator->finish();
        return;
    }
    // The save is whole: nothing of it was stored. The notice names the book and what of it was not (it may
    // be read once the sheet has gone, or on standard error when the program ends meanwhile), and the screen
    // stays with every edit, to be saved again.
    m_feedbackService->feedback(platform::fail(
        notSavedError(result.error(), notSavedOfBookText(BookActionText::name(m_book), unsavedChanges()))));
}

// Tells whether closing now would lose something. It compares the same four values that save hands
// to the service.
bool NewBookDetailsPresenter::hasUnsavedChanges() const {
    return !(m_book == m_updatedBook) ||
           !(m_chartData.mostRecentProgress() == m_updatedChartData.mostRecentProgress());
}

// Names the changed parts for the notice, in the fixed order below: a changed status and a changed
// comment give those two texts, status first. A new editable field needs its own line here, or its
// change is named only by the general text.
QStringList NewBookDetailsPresenter::unsavedChanges() const {
    QStringList parts;
    const auto changed = [&parts](bool differs, const char* key) {
        if (differs)
            parts << presenterText(key);
    };
    changed(m_book.state != m_updatedBook.state, "UnsavedList");
    changed(m_book.readStatus != m_updatedBook.readStatus, "UnsavedReadStatus");
    changed(!(m_chartData.mostRecentProgress() == m_updatedChartData.mostRecentProgress()),
            "UnsavedProgress");
    changed(m_book.pageCount != m_updatedBook.pageCount, "UnsavedPageCount");
    changed(m_book.startReadingDate != m_updatedBook.startReadingDate ||
                m_book.endReadingDate != m_updatedBook.endReadingDate,
            "UnsavedDates");
    changed(m_book.personalComment != m_updatedBook.personalComment, "UnsavedComment");
    changed(!(m_book.tagList == m_updatedBook.tagList), "UnsavedTags");
    changed(!(m_book.series == m_updatedBook.series), "UnsavedSeries");
    changed(m_book.quoteList != m_updatedBook.quoteList, "UnsavedQuotes");
    changed(!(m_book.loaned == m_updatedBook.loaned) || m_book.loanedDate != m_updatedBook.loanedDate,
            "UnsavedLoan");
    // Keeps the notice from having an empty list. This is reached when only a field without its
    // own line differs, or when bookWasDeleted reports changes that are still in the open book
    // form.
    if (parts.isEmpty())
        parts << presenterText("UnsavedOther");
    return parts;
}

void NewBookDetailsPresenter::showDeleteAlert() {
    auto shown = view();
    if (!shown)
        return;
    std::weak_ptr<NewBookDetailsPresenter> weak = weak_from_this();
    // The alert can stay open for a while, so the presenter is held weakly and the three flags are
    // tested when the reader confirms, not when the alert appears.
    auto deleteBook = [weak] {
        auto self = weak.lock();
        if (!self || self->m_saving || self->m_deleting || self->m_bookDeleted)
            return;
        // The delete may wait for another program's write: the sheet takes nothing meanwhile and stays up
        // until it is answered.
        self->m_deleting = true;
        if (auto screen = self->view())
            screen->setSaving(true);
        // Deletes the stored copy, since the edited one already has its list set to none when this
        // is reached from the left button.
        self->m_bookService->deleteBook(self->m_book, [weak](platform::Result<bool> result) {
            onMain(weak, [result](NewBookDetailsPresenter& presenter) {
                // While m_deleting was set, checkBookStillStored ignored the store's notices; from
                // here on m_bookDeleted takes over that part when the delete succeeded.
                presenter.m_deleting = false;
                if (auto screen = presenter.view())
                    screen->setSaving(false);
                // Deleted: the store's notice of it finds nothing more to end.
                presenter.m_bookDeleted = result && *result;
                // The screen closes whatever the answer; a failure shows the notice first (the book stays in
                // its list, as it stays in the store).
                presenter.m_feedbackService->feedback(
                    toldAsNotSaved(result, notDeletedText(BookActionText::name(presenter.m_book))));
                presenter.m_detailingCoordinator->finish();
            });
        });
    };
    shown->showAlert(
        presenterText("DeleteBookTitle"), presenterText("DeleteBookMessage"),
        {platform::AlertAction::make(presenterText("Cancel"), platform::AlertAction::Style::defaultStyle),
         platform::AlertAction::make(presenterText("Delete"), platform::AlertAction::Style::destructive,
                                     std::move(deleteBook))},
        platform::AlertStyle::alert);
}

// The book deleted meanwhile
// -----------------------------------------------------------------------------------------------------------

void NewBookDetailsPresenter::checkBookStillStored() {
    // A book that was never stored (a catalogue's book shown to be added) cannot be deleted.
    if (m_book.state == BookState::none || m_bookDeleted || m_deleting)
        return;
    // The id is captured with the question because didUpdateBook can replace m_book before the
    // answer arrives. The state and m_deleting are tested again in the answer for the same reason:
    // they may have changed meanwhile.
    std::weak_ptr<NewBookDetailsPresenter> weak = weak_from_this();
    m_bookService->isStored(m_book, [weak, id = m_book.id](platform::Result<bool> stored) {
        onMain(weak, [stored, id](NewBookDetailsPresenter& self) {
            // Not known (the store could not be read), another book by now, or this screen's own delete:
            // nothing to end here.
            if (!stored || *stored || self.m_book.id != id || self.m_book.state == BookState::none ||
                self.m_deleting)
                return;
            self.bookWasDeleted();
        });
    });
}

// Ends the flow once for a book that is gone. During a save it only leaves the flag for didSave,
// which calls it again when the answer is in. The changesLost argument lets a caller force the
// notice when this screen's own comparison shows no edits.
void NewBookDetailsPresenter::bookWasDeleted(bool changesLost) {
    if (m_bookDeleted)
        return;
    m_bookDeleted = true;
    // A save of the screen on its way hands its answer back here (see save).
    if (m_saving)
        return;
    // The sheet closes; only changes made in it or in the book form over it are worth a word, naming the
    // book: a book deleted while it showed as stored (by the user from a list, or by another program) goes
    // quietly.
    if (changesLost || hasUnsavedChanges() || m_detailingCoordinator->isEditing())
        m_feedbackService->feedback(platform::fail(notSavedError(
            bookDeletedError(), notSavedOfBookText(BookActionText::name(m_book), unsavedChanges()))));
    m_detailingCoordinator->finish();
}

// Flows started from the screen
// -----------------------------------------------------------------------------------------------------------

void NewBookDetailsPresenter::edit() {
    // The form starts from the edited copy, so it includes changes not yet saved here. The
    // presenter passes itself along to receive didUpdateBook.
    m_detailingCoordinator->edit(m_updatedBook, shared_from_this());
}

// The form's book becomes both copies, so nothing counts as unsaved afterwards. Replacing only
// m_updatedBook would offer to save it again. The quotes are rebuilt before show, which draws them
// from m_allQuotes.
void NewBookDetailsPresenter::didUpdateBook(const Book& book) {
    m_book = book;
    m_updatedBook = book;
    rebuildQuotes(book);
    show(book);
    refreshDismissButton();
}

void NewBookDetailsPresenter::showTags() {
    m_feedbackService->feedbackOnTap();
    m_detailingCoordinator->showTags(m_updatedBook.tagList, shared_from_this());
}

void NewBookDetailsPresenter::didSelectTags(const QList<Tag>& tags) {
    m_updatedBook.tagList = tags;
    if (auto shown = view())
        shown->setTags(tags);
    refreshDismissButton();
}

void NewBookDetailsPresenter::showSeries() {
    m_feedbackService->feedbackOnTap();
    m_detailingCoordinator->showSeries(m_updatedBook.series, shared_from_this());
}

// The screen is given the series together with its books, so the new choice appears when
// requestSeriesBooks has its answer.
void NewBookDetailsPresenter::didSelectSeries(const std::optional<Series>& series) {
    m_updatedBook.series = series;
    requestSeriesBooks(m_updatedBook);
    refreshDismissButton();
}

void NewBookDetailsPresenter::requestSeriesBooks(const Book& book) {
    std::weak_ptr<NewBookDetailsPresenter> weak = weak_from_this();
    // Copied with the request, so the books are shown under the series they were asked for even if
    // the edited book has another one by then.
    const std::optional<Series> series = book.series;
    m_bookService->relatedSeriesBooks(book, [weak, series](platform::Result<QList<Book>> result) {
        onMain(weak, [series, result = std::move(result)](NewBookDetailsPresenter& self) {
            auto shown = self.view();
            if (!shown || !result)
                return;
            shown->setSeries(series, *result);
        });
    });
}

void NewBookDetailsPresenter::showSeriesBook(const Book& book) {
    m_feedbackService->feedbackOnTap();
    m_detailingCoordinator->showBook(book);
}

void NewBookDetailsPresenter::addQuote() {
    m_feedbackService->feedbackOnTap();
    // No quote means a new one; it comes back through didSaveQuote, where its id matches nothing
    // and it is appended.
    m_detailingCoordinator->showQuote(std::nullopt, shared_from_this());
}

void NewBookDetailsPresenter::editQuote(const Quote& quote) {
    m_feedbackService->feedbackOnTap();
    // The copy keeps its id, which lets didSaveQuote find the entry to change. It is tied to the
    // edited book, as the quote may have been made from an earlier state of it.
    Quote edited = quote;
    edited.setAssociatedBook(m_updatedBook);
    m_detailingCoordinator->showQuote(edited, shared_from_this());
}

// m_allQuotes is the list that gets edited, and the book's texts are rewritten from it in the same
// order. Skipping this after a change would leave the quote edit out of both the comparison and
// the save.
void NewBookDetailsPresenter::writeQuoteTexts() {
    m_updatedBook.quoteList.clear();
    for (const Quote& quote : m_allQuotes)
        m_updatedBook.quoteList.append(quote.text());
}

void NewBookDetailsPresenter::didSaveQuote(const Quote& quote) {
    // A quote saved with empty text is removed. For a new quote no id matches, so the list stays
    // as it was.
    if (quote.text().isEmpty()) {
        didDeleteQuote(quote);
        return;
    }
    // Matched by id and not by text, so two quotes with the same words stay separate. For a known
    // quote only the text is taken over and its place in the list is kept.
    auto found = std::find_if(m_allQuotes.begin(), m_allQuotes.end(),
                              [&quote](const Quote& shown) { return shown.id() == quote.id(); });
    if (found == m_allQuotes.end())
        m_allQuotes.append(quote);
    else
        found->setText(quote.text());
    writeQuoteTexts();
    if (auto shown = view()) {
        shown->setQuotes(m_allQuotes);
        shown->expandQuotes();
    }
    refreshDismissButton();
}

void NewBookDetailsPresenter::didDeleteQuote(const Quote& quote) {
    m_allQuotes.removeIf([&quote](const Quote& shown) { return shown.id() == quote.id(); });
    writeQuoteTexts();
    if (auto shown = view())
        shown->setQuotes(m_allQuotes);
    refreshDismissButton();
}

// Ends a loan at once, but starts one only through the contact chooser: the edited book stays
// unchanged until didSelectContact is called.
void NewBookDetailsPresenter::toggleLoan() {
    m_feedbackService->feedbackOnTap();
    if (!m_updatedBook.loaned) {
        m_detailingCoordinator->lend(shared_from_this());
        return;
    }
    // Contact and date are cleared together, just as didSelectContact sets them together;
    // unsavedChanges treats a difference in either as a changed loan.
    m_updatedBook.loaned.reset();
    m_updatedBook.loanedDate.reset();
    showLoan(m_updatedBook);
    refreshDismissButton();
}

void NewBookDetailsPresenter::didSelectContact(const Contact& contact) {
    m_updatedBook.loaned = contact;
    m_updatedBook.loanedDate = m_calendar.now();
    showLoan(m_updatedBook);
    refreshDismissButton();
}

// Builds the loan text as the contact's name with the lending date on a second line, or the name
// alone when there is no date. Without a loan the screen gets no text.
void NewBookDetailsPresenter::showLoan(const Book& book) {
    std::optional<QString> loan;
    if (book.loaned) {
        QString shownText = book.loaned->completeName();
        if (book.loanedDate)
            shownText +=
                QLatin1Char('\n') +
                DetailsTextFormat::longDate(*book.loanedDate, m_calendar.locale(), m_calendar.timeZone());
        loan = shownText;
    }
    if (auto shown = view())
        shown->setLoan(loan);
}

// Links and sharing: the links follow the book as stored (or as the form saved it), not the screen's edits.

void NewBookDetailsPresenter::openAmazon() {
    if (auto link = m_bookService->amazonAffiliateLink(m_book))
        m_detailingCoordinator->open(*link);
}

void NewBookDetailsPresenter::openGoogleBooks() {
    if (auto url = m_book.googleBookUrl())
        m_detailingCoordinator->open(*url);
}

void NewBookDetailsPresenter::openGoodreads() {
    if (auto url = m_book.goodreadsUrl())
        m_detailingCoordinator->open(*url);
}

// Shares the edited copy, unlike the links. A title is required; authors and publisher each add a
// line when present, and the closing text follows after a blank line.
void NewBookDetailsPresenter::share() {
    auto shown = view();
    if (!shown || !m_updatedBook.title)
        return;
    QString shareText = *m_updatedBook.title;
    if (auto authors = m_updatedBook.authors())
        shareText += QLatin1Char('\n') + *authors;
    if (m_updatedBook.publisher)
        shareText += QLatin1Char('\n') + *m_updatedBook.publisher;
    shareText += QStringLiteral("\n\n") + presenterText("SentWithShelvara");
    ShareItems items{shareText, std::nullopt};
    // The callback holds the view itself and not the presenter, so the share sheet can still open
    // after the presenter is gone. Without a cover the text is shared alone.
    m_updatedBook.getImage(
        shown->coverSize(), shown->coverBounds(), [shown, items](Book::ImageResult result) mutable {
            platform::DispatchQueue::main().async([shown, items, result = std::move(result)]() mutable {
                if (result)
                    items.image = result->second;
                shown->presentShareSheet(items);
            });
        });
}

} // namespace shelvara

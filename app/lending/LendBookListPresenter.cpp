/*
 * Lists the books lent to one contact and stores changes to that choice. The list is filtered by
 * the contact, and the ids of its books are kept as the starting choice for the book picker, which
 * reports back through didSave. save compares the two choices, writes only the differences and
 * returns to the main queue with the outcome. A loan that changed in the store in the meantime
 * wins over the choice made on screen.
 */
#include "app/lending/LendBookListPresenter.h"

#include "app/shell/flow/NotSaved.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"

#include <QSet>

namespace shelvara {

using platform::Localized;

LendBookListPresenter::LendBookListPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                                             std::shared_ptr<LocalTagRepository> localTagRepository,
                                             std::shared_ptr<FeedbackService> feedbackService,
                                             std::shared_ptr<FilterService> filterService, Contact contact,
                                             std::shared_ptr<Lending> lendCoordinator,
                                             platform::NotificationCenter& notificationCenter,
                                             UserCalendar calendar)
    : BookListPresenterBase(std::move(localBookRepository), std::move(localTagRepository),
                            std::move(feedbackService), std::move(filterService), nullptr,
                            notificationCenter),
      m_contact(std::move(contact)), m_lendCoordinator(std::move(lendCoordinator)),
      m_calendar(std::move(calendar)) {}

BookListRequest::Books LendBookListPresenter::listBooks() const {
    return m_filterService->filter(m_contact);
}

std::vector<KeyAction> LendBookListPresenter::keyActions() const {
    return {KeyAction::addNew, KeyAction::search, KeyAction::dismiss};
}

void LendBookListPresenter::attach(const std::shared_ptr<SearchableBookListViewProtocol>& view) {
    storeView(view);
    showLeftTitle(m_contact.completeName());
    loadFirstPage();
    if (view) {
        view->showDismissButton(true);
        view->showAddButton(true);
        view->setPlaceholder(Icons::image(QStringLiteral("user-profile"), QSize(160, 160)),
                             Localized::string(QStringLiteral("AddBookPlaceholder")));
    }
    setSearchPlaceholder(Localized::string(QStringLiteral("Search")));
}

// Keeps m_bookIds in step with the list, in its order; addDidTap hands these ids to the picker as
// the books already lent.
void LendBookListPresenter::didReplaceBooks(const QList<Book>& books) {
    m_bookIds.clear();
    m_bookIds.reserve(books.size());
    for (const Book& book : books)
        m_bookIds.append(book.id);
}

void LendBookListPresenter::didSelect(const Book& book) {
    if (m_lendCoordinator)
        m_lendCoordinator->showDetails(book);
}

void LendBookListPresenter::dismissDidTap() {
    const auto keep = shared_from_this(); // closing the sheet releases the screen that owns this presenter
    if (m_lendCoordinator)
        m_lendCoordinator->dismissPresented();
}

// This presenter goes along as the one to tell of the choice, which comes back through didSave.
void LendBookListPresenter::addDidTap() {
    if (m_lendCoordinator)
        m_lendCoordinator->selectLentBooks(
            m_contact, m_bookIds, std::static_pointer_cast<LendBookListPresenter>(shared_from_this()));
}

void LendBookListPresenter::didSave(const QStringList& bookIds, const QStringList& startBookIds) {
    save(bookIds, startBookIds, {});
}

// Works on the difference between the two choices. With startBookIds A, B and bookIds B, C, the
// book C is lent, A is taken back, and B is in neither set, so its loan keeps its date.
void LendBookListPresenter::save(const QStringList& bookIds, const QStringList& startBookIds,
                                 std::function<void(bool saved)> done) {
    const QSet<QString> chosen(bookIds.begin(), bookIds.end());
    const QSet<QString> start(startBookIds.begin(), startBookIds.end());
    QSet<QString> toLend;
    QSet<QString> toReturn;
    for (const QString& id : bookIds)
        if (!start.contains(id))
            toLend.insert(id);
    for (const QString& id : startBookIds)
        if (!chosen.contains(id))
            toReturn.insert(id);
    // Weak, so that a write still under way does not keep the presenter alive after its screen has
    // gone.
    std::weak_ptr<LendBookListPresenter> self =
        std::static_pointer_cast<LendBookListPresenter>(shared_from_this());
    // An unchanged choice, or one that differs only in order or repeats, counts as saved at once:
    // the store is not touched and no busy state begins.
    if (toLend.isEmpty() && toReturn.isEmpty()) {
        m_bookIds = bookIds;
        if (done)
            done(true);
        return;
    }
    // The write gets copies of the contact and the time instead of reaching into the presenter,
    // which may be gone by then. The time is read once, so all books lent in one save carry the
    // same loan date.
    const QString contactId = m_contact.id();
    const Contact contact = m_contact;
    const QDateTime now = m_calendar.now();
    auto repository = m_localBookRepository;
    // The two sets share no id, as one holds only ids outside the starting choice and the other
    // only ids from it; no book is asked for twice.
    QStringList ids(toLend.begin(), toLend.end());
    for (const QString& id : toReturn)
        ids.append(id);
    // Nothing to write (every loan changed meanwhile) gives no feedback.
    const QString notDone =
        notSavedText(platform::Localized::format(QStringLiteral("UnsavedLoansOf"), {contact.completeName()}));
    // Takes three outcomes: an error, true when at least one book was written, and an empty
    // optional when none was. The last counts as saved but skips the feedback.
    auto finish = [self, bookIds, done, notDone](std::optional<platform::Result<bool>> result) {
        const bool saved = !result || (result->has_value() && **result);
        onMain(
            self,
            [result, bookIds, done, saved, notDone](LendBookListPresenter& presenter) {
                // Closes what begin opened before the write; success, failure and nothing written
                // all pass through here.
                presenter.m_saving.end(presenter.view());
                if (result)
                    presenter.giveFeedback(toldAsNotSaved(*result, notDone));
                // A choice that was not stored is not the contact's: the picker starts from the stored one.
                if (saved)
                    presenter.m_bookIds = bookIds;
                if (done)
                    done(saved);
            },
            [done] {
                if (done)
                    done(false);
            });
    };
    // Begun only after the early return above, which never reaches the matching end.
    m_saving.begin(view());
    // The books as stored when the store is locked for the write: a loan changed meanwhile (lent to someone
    // else, taken back) is left alone, and nothing another program saves meanwhile is overwritten.
    repository->modify(
        BookListRequest(BookListRequest::Books::withIds(ids)),
        [toLend, toReturn, contact, contactId, now](Book& book) -> platform::Result<bool> {
            // Each book is judged as it is stored now, not as the list showed it. The result is
            // true only for a book that was changed here.
            if (toLend.contains(book.id)) {
                if (book.loaned)
                    return false; // lent meanwhile: that loan and its date stay
                book.loaned = contact;
                book.loanedDate = now;
                return true;
            }
            if (toReturn.contains(book.id)) {
                // The loan is tested before its id is read, since a book taken back meanwhile has
                // none. If A was lent to another contact after the list was loaded, the ids differ
                // and that loan stays.
                if (!book.loaned || book.loaned->id() != contactId)
                    return false; // no longer this contact's
                // The contact and the date are set and cleared together, so a book that is not
                // lent keeps no loan date.
                book.loaned.reset();
                book.loanedDate.reset();
                return true;
            }
            return false;
        },
        [finish](platform::Result<LocalBookRepository::ChangedBooks> changed) {
            // The error is tested first, because the number of written books exists only in a
            // successful result.
            if (!changed)
                finish(platform::Result<bool>(platform::fail(changed.error())));
            else if (changed->written == 0)
                finish(std::nullopt);
            else
                finish(platform::Result<bool>(true));
        });
}

} // namespace shelvara

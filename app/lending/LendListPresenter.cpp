/*
 * Feeds the lending list with contacts and carries out adding and deleting them. A load fills two
 * lists, all contacts sorted and those matching the search, and searching then works on these in
 * memory without asking the store. Adding and deleting write to the store only and leave both
 * lists alone; the change shows with the next load, which m_storeChanges can start. Store answers
 * go through onMain before they touch the presenter.
 */
#include "app/lending/LendListPresenter.h"

#include "app/lending/NewContact.h"
#include "app/shell/flow/NotSaved.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"

namespace shelvara {

LendListPresenter::LendListPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                                     std::shared_ptr<LocalContactRepository> localContactRepository,
                                     std::shared_ptr<FeedbackService> feedbackService,
                                     std::shared_ptr<FilterService> filterService,
                                     platform::NotificationCenter& notificationCenter,
                                     std::shared_ptr<Lending> lendCoordinator)
    : m_localBookRepository(std::move(localBookRepository)),
      m_localContactRepository(std::move(localContactRepository)),
      m_feedbackService(std::move(feedbackService)), m_filterService(std::move(filterService)),
      m_lendCoordinator(std::move(lendCoordinator)) {
    // The first load is left to attach: weak_from_this, which fetchContacts relies on, is still
    // empty inside the constructor.
    m_storeChanges.follow(notificationCenter, *this, m_view, [this] { fetchContacts(); });
}

LendListPresenter::~LendListPresenter() = default;

void LendListPresenter::attach(const std::shared_ptr<LendListViewProtocol>& view) {
    m_view = view;
    fetchContacts();
    if (view)
        view->setPlaceholder(Icons::image(QStringLiteral("user-profile"), QSize(160, 160)),
                             platform::Localized::string(QStringLiteral("AddContactPlaceholder")));
}

void LendListPresenter::detachView() {
    m_view.reset();
}

void LendListPresenter::fetchContacts() {
    std::weak_ptr<LendListPresenter> weak = weak_from_this();
    // The search text is not part of the request. The whole list is needed, so that cancelSearch
    // can restore it without another fetch.
    m_localContactRepository->fetch(std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                    [weak](platform::Result<QList<Contact>> result) {
                                        onMain(weak, [result = std::move(result)](LendListPresenter& self) {
                                            // On failure both lists stay as they were, so the
                                            // contacts already shown remain beside the error
                                            // message.
                                            if (result)
                                                self.didFetchContacts(*result);
                                            else
                                                self.giveFeedback(platform::fail(result.error()));
                                        });
                                    });
}

void LendListPresenter::didFetchContacts(const QList<Contact>& contacts) {
    m_allContacts = m_filterService->sort(contacts);
    // The current search is applied to fresh contacts too, so a reload during a search does not
    // bring the full list back.
    m_filteredContacts = m_filterService->sort(m_filterService->filter(contacts, m_search));
    if (auto view = m_view.lock())
        view->reload(m_filteredContacts, true);
}

void LendListPresenter::viewDidAppear() {
    // Gives a reload still pending in m_storeChanges the chance to run now that the screen is
    // showing.
    m_storeChanges.reloadIfPending();
}

void LendListPresenter::search(const QString& text) {
    const QString lowered = text.toLower();
    // The lower-case form is compared, so typing "Ann" after "ann" does not reload the view.
    if (m_search && *m_search == lowered)
        return;
    m_search = lowered;
    // An empty text shows everyone without asking the filter. There is no sort on this path: the
    // result relies on the filter keeping the order of m_allContacts, which is sorted when loaded.
    m_filteredContacts = lowered.isEmpty() ? m_allContacts : m_filterService->filter(m_allContacts, lowered);
    showFiltered();
}

void LendListPresenter::cancelSearch() {
    // The text has to be forgotten along with the filter. If "ann" stayed in m_search, searching
    // for "ann" again would return early and leave the full list on screen.
    m_search.reset();
    m_filteredContacts = m_allContacts;
    showFiltered();
}

void LendListPresenter::showFiltered() {
    if (auto view = m_view.lock())
        view->reload(m_filteredContacts, true);
}

void LendListPresenter::didSelect(const Contact& contact) {
    if (m_lendCoordinator)
        m_lendCoordinator->showLentBooks(contact);
}

void LendListPresenter::addContact() {
    if (!m_lendCoordinator)
        return;
    std::weak_ptr<LendListPresenter> weak = weak_from_this();
    // The alert's handler holds the presenter weakly, so a name confirmed after the list is gone
    // stores nothing.
    m_lendCoordinator->showAddContact(
        [weak](const std::optional<QString>& name, const std::optional<QString>& surname) {
            if (auto self = weak.lock())
                self->storeContact(name, surname);
        });
}

void LendListPresenter::storeContact(const std::optional<QString>& name,
                                     const std::optional<QString>& surname) {
    const std::optional<Contact> contact = NewContact::make(name, surname);
    // A name and surname that make no contact end here, with no write and no message.
    if (!contact)
        return;
    std::weak_ptr<LendListPresenter> weak = weak_from_this();
    // Begun before the write and ended in its answer whether it succeeded or not, so the view does
    // not stay in its saving state after a failure.
    m_saving.begin(m_view.lock());
    // The name is copied into the callback because the contact is a local value, gone when the
    // store answers, while a failure message has to name it.
    m_localContactRepository->insert(QList<Contact>{*contact},
                                     [weak, name = contact->completeName()](platform::Result<bool> result) {
                                         onMain(weak, [result, name](LendListPresenter& self) {
                                             // The view is looked up again, since the one from the
                                             // start of the write may have been detached
                                             // meanwhile.
                                             self.m_saving.end(self.m_view.lock());
                                             self.giveFeedback(toldAsNotSaved(result, notSavedNames({name})));
                                         });
                                     });
}

// The contact is not taken out of the lists here, so after a failed delete it is still shown and
// the message names it. The name is copied because the reference may no longer be valid when the
// answer comes.
void LendListPresenter::remove(const Contact& contact) {
    std::weak_ptr<LendListPresenter> weak = weak_from_this();
    m_saving.begin(m_view.lock());
    m_localContactRepository->remove(contact,
                                     [weak, name = contact.completeName()](platform::Result<bool> result) {
                                         onMain(weak, [result, name](LendListPresenter& self) {
                                             self.m_saving.end(self.m_view.lock());
                                             self.giveFeedback(toldAsNotSaved(result, notDeletedText(name)));
                                         });
                                     });
}

// Takes successes as well as failures; which of them the user notices is up to the feedback
// service. Without a service the result is dropped.
void LendListPresenter::giveFeedback(const platform::Result<bool>& result) {
    if (m_feedbackService)
        m_feedbackService->feedback(result);
}

} // namespace shelvara

/*
 * Drives the generic selectable list as a picker of one contact. Attaching loads the contacts; the
 * answer fills m_allContacts, the full list, and m_filteredContacts, the part on show, and
 * reloadRows turns the latter into rows. Searching only refilters what was loaded, while adding a
 * contact saves it and loads again. A choice goes to the delegate and then closes the picker
 * through the coordinator, as a failed load does without a choice.
 */
#include "app/lending/SelectContactPresenter.h"

#include "app/shell/flow/NotSaved.h"
#include "app/shell/flow/OnMain.h"
#include "platform/core/Localized.h"

namespace shelvara {

SelectContactPresenter::SelectContactPresenter(std::shared_ptr<LendServiceProtocol> lendService,
                                               std::shared_ptr<FeedbackService> feedbackService,
                                               std::shared_ptr<ContactSelecting> detailCoordinator)
    : m_lendService(std::move(lendService)), m_feedbackService(std::move(feedbackService)),
      m_detailCoordinator(std::move(detailCoordinator)) {}

std::optional<std::vector<KeyAction>> SelectContactPresenter::keyActions() const {
    return std::vector<KeyAction>{KeyAction::search};
}

void SelectContactPresenter::attach(const std::shared_ptr<SelectableListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setTitle(platform::Localized::string(QStringLiteral("SelectContact")));
        view->setSelectButtonHidden(true);
        view->setIsSearchable(true);
        view->setMultipleSelection(false);
        view->showCloseButton(true);
        view->showAddButton(true);
    }
    fetchContacts();
}

void SelectContactPresenter::detachView() {
    m_view.reset();
}

void SelectContactPresenter::fetchContacts() {
    // The request holds the presenter weakly, so a pending answer does not keep a closed picker
    // alive. The lists and the screen are touched only inside onMain.
    std::weak_ptr<SelectContactPresenter> weak = weak_from_this();
    m_lendService->getAllContacts([weak](platform::Result<QList<Contact>> result) {
        onMain(weak, [result = std::move(result)](SelectContactPresenter& self) {
            if (!result) {
                // The error is reported before the picker closes, since without contacts there is
                // nothing to choose from.
                if (self.m_feedbackService)
                    self.m_feedbackService->feedback(platform::fail(result.error()));
                self.dismissDidTap();
                return;
            }
            // A search typed before is not applied again: the whole list shows, the new contact in it.
            self.m_allContacts = *result;
            self.m_filteredContacts = *result;
            self.reloadRows();
        });
    });
}

// The search text must already be in lower case, because only the contact's side is lowered here:
// "Ada" would match nothing, "ada" finds Ada. The complete name is tested too, so a text running
// across name and surname can match though neither field holds it. An absent field does not match.
bool SelectContactPresenter::matches(const Contact& contact, const QString& loweredSearch) {
    auto contains = [&](const std::optional<QString>& text) {
        return text && text->toLower().contains(loweredSearch);
    };
    return contains(contact.name()) || contains(contact.surname()) ||
           contact.completeName().toLower().contains(loweredSearch);
}

void SelectContactPresenter::search(const QString& text) {
    const QString lowered = text.toLower();
    m_search = lowered;
    if (lowered.isEmpty()) {
        // Filtering starts from the full list, not from the last result, so deleting a character
        // brings back the contacts it had ruled out. An empty text shows everyone.
        m_filteredContacts = m_allContacts;
    } else {
        m_filteredContacts.clear();
        for (const Contact& contact : m_allContacts)
            if (matches(contact, lowered))
                m_filteredContacts.append(contact);
    }
    reloadRows();
}

void SelectContactPresenter::cancelSearch() {
    m_filteredContacts = m_allContacts;
    reloadRows();
    m_search = QString();
}

void SelectContactPresenter::reloadRows() {
    SelectableItemSectionViewModel section;
    section.section = SelectableItemSection::section1;
    section.items.reserve(size_t(m_filteredContacts.size()));
    // The whole contact travels inside its row, and didSelect takes it out again without looking
    // up the identifier. An empty result still sends one section, with no rows.
    for (const Contact& contact : m_filteredContacts)
        section.items.push_back(SelectableItem{contact.id(), contact.completeName(), std::nullopt,
                                               std::nullopt, std::any(contact)});
    if (auto view = m_view.lock())
        view->reload({section}, false);
}

void SelectContactPresenter::didSelect(const SelectableItem& item) {
    const Contact* contact = item.associated<Contact>();
    // A row that carries something other than a contact is ignored, and the picker stays open.
    if (!contact)
        return;
    // A copy is taken because the row may go away while the delegate or the closing picker reloads
    // or releases the screen.
    const Contact chosen = *contact;
    const auto keep = shared_from_this(); // closing the picker releases the screen that owns this presenter
    // The delegate hears of the choice before the flow ends. If it is already gone, the picker
    // still closes.
    if (auto delegate = m_delegate.lock())
        delegate->didSelectContact(chosen);
    dismissDidTap();
}

void SelectContactPresenter::dismiss() {
    dismissDidTap();
}

bool SelectContactPresenter::isSelected(const SelectableItem&) const {
    return false;
}

void SelectContactPresenter::dismissDidTap() {
    // finish() can release the screen and with it this presenter, so a local reference keeps the
    // object alive until the call returns.
    const auto keep = shared_from_this();
    if (m_detailCoordinator)
        m_detailCoordinator->finish();
}

void SelectContactPresenter::addDidTap() {
    if (!m_detailCoordinator)
        return;
    // The alert's handler can outlive the picker; with a weak reference, a Save after that stores
    // nothing.
    std::weak_ptr<SelectContactPresenter> weak = weak_from_this();
    m_detailCoordinator->showAddContact(
        [weak](const std::optional<QString>& name, const std::optional<QString>& surname) {
            if (auto self = weak.lock())
                self->storeContact(name, surname);
        });
}

void SelectContactPresenter::storeContact(const std::optional<QString>& name,
                                          const std::optional<QString>& surname) {
    const std::optional<Contact> contact = NewContact::make(name, surname);
    // With both texts empty or absent there is no contact, and the alert closes without a save or
    // a message.
    if (!contact)
        return;
    std::weak_ptr<SelectContactPresenter> weak = weak_from_this();
    // The saving state begins before the request and ends in its answer, on success and on failure
    // alike, so the two calls stay paired while the presenter lives.
    m_saving.begin(m_view.lock());
    // The name is captured by value for the failure message, because the contact itself is a local
    // that is gone when the answer arrives.
    m_lendService->add(*contact, [weak, name = contact->completeName()](platform::Result<bool> result) {
        onMain(weak, [result, name](SelectContactPresenter& self) {
            self.m_saving.end(self.m_view.lock());
            if (self.m_feedbackService)
                self.m_feedbackService->feedback(toldAsNotSaved(result, notSavedNames({name})));
            // Only a successful save loads the list again, which is how the new contact appears.
            // It is not chosen for the user; that still takes a tap.
            if (result)
                self.fetchContacts();
        });
    });
}

} // namespace shelvara

#pragma once
// The lending flow's role as its presenters hold it: each call reaches the coordinator while it exists and
// does nothing after, so that the screens the flow made (which own the presenters) never keep the flow alive.

#include "app/lending/Lending.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakLending : public WeakRole<Lending> {
public:
    using WeakRole::WeakRole;

    void showLentBooks(const Contact& contact) override { forward(&Lending::showLentBooks, contact); }
    void showDetails(const Book& book) override { forward(&Lending::showDetails, book); }
    void selectLentBooks(const Contact& contact, const QStringList& bookIds,
                         const std::shared_ptr<LendBookListSelectPresenterDelegate>& delegate) override {
        forward(&Lending::selectLentBooks, contact, bookIds, delegate);
    }
    void dismissPresented() override { forward(&Lending::dismissPresented); }
    void showAddContact(NewContact::Handler save) override { forward(&Lending::showAddContact, save); }
};

} // namespace shelvara

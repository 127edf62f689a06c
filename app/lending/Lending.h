#pragma once
// The lending flow as its presenters see it: open the books lent to a contact, the details of a book and the
// picker of a contact's lent books, each in a sheet over the last one; close the top sheet; and ask the user
// for a new contact.

#include "app/lending/LendBookListSelectPresenterDelegate.h"
#include "app/lending/NewContact.h"
#include "kit/model/Book.h"
#include "kit/model/Contact.h"

#include <QStringList>
#include <memory>

namespace shelvara {

class Lending {
public:
    virtual ~Lending() = default;

    virtual void showLentBooks(const Contact& contact) = 0;
    virtual void showDetails(const Book& book) = 0;
    // The picker is told its delegate weakly.
    virtual void selectLentBooks(const Contact& contact, const QStringList& bookIds,
                                 const std::shared_ptr<LendBookListSelectPresenterDelegate>& delegate) = 0;
    // Closes the most recent sheet; nothing when none is up.
    virtual void dismissPresented() = 0;
    // Shows the add-contact alert over the flow; Save hands the typed texts to the handler.
    virtual void showAddContact(NewContact::Handler save) = 0;
};

} // namespace shelvara

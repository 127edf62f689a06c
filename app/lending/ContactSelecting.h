#pragma once
// The flow of the contact picker as its presenter sees it: close the picker, and ask the user for a new
// contact over it.

#include "app/lending/NewContact.h"

namespace shelvara {

class ContactSelecting {
public:
    virtual ~ContactSelecting() = default;

    // Closes the picker (its sheet goes); nothing is reported to the delegate.
    virtual void finish() = 0;
    virtual void showAddContact(NewContact::Handler save) = 0;
};

} // namespace shelvara

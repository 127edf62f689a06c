#pragma once
// Receives the contact the user chose in the contact picker of a loan (as loaded, with its count of lent
// books). The book details presenter lends its book to it.

#include "kit/model/Contact.h"

namespace shelvara {

class SelectContactPresenterDelegate {
public:
    virtual ~SelectContactPresenterDelegate() = default;
    virtual void didSelectContact(const Contact& contact) = 0;
};

} // namespace shelvara

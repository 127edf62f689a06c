#pragma once
// What the lending flow needs of contacts: all of them, and adding one.

#include "kit/model/Contact.h"
#include "platform/core/Error.h"

#include <QList>
#include <functional>

namespace shelvara {

class LendServiceProtocol {
public:
    template <class T> using Completion = std::function<void(platform::Result<T>)>;

    virtual ~LendServiceProtocol() = default;

    virtual void getAllContacts(Completion<QList<Contact>> completion) = 0;
    virtual void add(const Contact& contact, Completion<bool> completion) = 0;
};

} // namespace shelvara

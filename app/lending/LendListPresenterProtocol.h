#pragma once
// What the lending list screen asks of its presenter: attaching and detaching, appearing, a tapped contact,
// adding and deleting a contact, and the search text. The screen owns the presenter; the presenter holds the
// screen weakly.

#include "kit/model/Contact.h"

#include <QString>
#include <memory>

namespace shelvara {

class LendListViewProtocol;

class LendListPresenterProtocol {
public:
    virtual ~LendListPresenterProtocol() = default;

    virtual void attach(const std::shared_ptr<LendListViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void viewDidAppear() = 0;
    virtual void didSelect(const Contact& contact) = 0;
    virtual void addContact() = 0;
    virtual void remove(const Contact& contact) = 0;
    // Every change of the search text, also the empty text.
    virtual void search(const QString& text) = 0;
    virtual void cancelSearch() = 0;
};

} // namespace shelvara

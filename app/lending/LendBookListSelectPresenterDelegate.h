#pragma once
// Receives what the picker of a contact's lent books decided on Save: the books ticked now and the books
// that were ticked when the picker opened (the contact's books as the picker found them). Books only in the
// first list are to be lent to the contact, books only in the second are to be taken back; every other loan
// stays as it is, also the loans of books the picker did not show.

#include <QStringList>
#include <functional>

namespace shelvara {

class LendBookListSelectPresenterDelegate {
public:
    virtual ~LendBookListSelectPresenterDelegate() = default;
    virtual void didSave(const QStringList& bookIds, const QStringList& startBookIds) = 0;
    // As didSave, and `done` runs on the main queue once the loans are stored (true) or could not be
    // (false; the delegate told the user); by default at once.
    virtual void save(const QStringList& bookIds, const QStringList& startBookIds,
                      std::function<void(bool saved)> done) {
        didSave(bookIds, startBookIds);
        if (done)
            done(true);
    }
};

} // namespace shelvara

#pragma once
// The lending flow's role as its presenters hold it: each call reaches the coordinator while it exists and
// does nothing after, so that the screens the flow made (which own the presenters) never keep the flow alive.

#include "app/lending/Lending.h"

namespace shelvara {

class WeakLending : public Lending {
public:
    explicit WeakLending(std::weak_ptr<Lending> target) : m_target(std::move(target)) {}

    void showLentBooks(const Contact& contact) override {
        if (auto target = m_target.lock())
            target->showLentBooks(contact);
    }
    void showDetails(const Book& book) override {
        if (auto target = m_target.lock())
            target->showDetails(book);
    }
    void selectLentBooks(const Contact& contact, const QStringList& bookIds,
                         const std::shared_ptr<LendBookListSelectPresenterDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->selectLentBooks(contact, bookIds, delegate);
    }
    void dismissPresented() override {
        if (auto target = m_target.lock())
            target->dismissPresented();
    }
    void showAddContact(NewContact::Handler save) override {
        if (auto target = m_target.lock())
            target->showAddContact(std::move(save));
    }

private:
    std::weak_ptr<Lending> m_target;
};

} // namespace shelvara

#pragma once
// The book choices of a widget whose library cannot be opened: no book resolves, the choices fail with the
// reason, and handling fails, so that the board says the books cannot be read instead of opening the store.

#include "kit/model/BookSelectionIntentHandling.h"
#include "platform/core/Error.h"

namespace shelvara {

class UnavailableBookSelection : public BookSelectionIntentHandling {
public:
    explicit UnavailableBookSelection(platform::Error reason) : m_reason(std::move(reason)) {}

    void resolveBook(const BookSelectionIntent& intent, BookResolution completion) override;
    void provideBookOptionsCollection(const BookSelectionIntent& intent,
                                      BookOptionsCollection completion) override;
    void handle(const BookSelectionIntent& intent, Completion completion) override;

private:
    platform::Error m_reason;
};

} // namespace shelvara

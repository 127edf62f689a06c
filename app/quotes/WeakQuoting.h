#pragma once
// The Quoting role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/quotes/Quoting.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakQuoting : public WeakRole<Quoting> {
public:
    using WeakRole::WeakRole;

    void showTextRecognition(const std::shared_ptr<ImageRecognizingCoordinatorDelegate>& delegate) override {
        forward(&Quoting::showTextRecognition, delegate);
    }
    void
    showBookSelection(const std::shared_ptr<InsertQuoteBookListSelectPresenterDelegate>& delegate) override {
        forward(&Quoting::showBookSelection, delegate);
    }
    void showShare(const Quote& quote) override { forward(&Quoting::showShare, quote); }
    void dismissBookSelection() override { forward(&Quoting::dismissBookSelection); }
    void didFinish() override { forward(&Quoting::didFinish); }
};

} // namespace shelvara

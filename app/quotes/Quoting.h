#pragma once
// The quote editor flow as the screens inside it see it: text recognition from a picture, the book picker
// and the quote card, closing the book picker, and the end of the flow.

#include "app/quotes/InsertQuoteBookListSelectPresenterDelegate.h"
#include "app/shell/flow/ImageRecognizingCoordinatorDelegate.h"
#include "kit/model/Quote.h"

#include <memory>

namespace shelvara {

class Quoting {
public:
    virtual ~Quoting() = default;
    // Text recognition from a picture, in a sheet over the editor; the kept text goes to the delegate (the
    // editor's presenter).
    virtual void showTextRecognition(const std::shared_ptr<ImageRecognizingCoordinatorDelegate>& delegate) = 0;
    // The book picker, pushed over the editor; the flow holds the delegate weakly.
    virtual void
    showBookSelection(const std::shared_ptr<InsertQuoteBookListSelectPresenterDelegate>& delegate) = 0;
    // The quote card of the quote as given (the editor's current, unsaved text).
    virtual void showShare(const Quote& quote) = 0;
    // Takes the book picker off the stack.
    virtual void dismissBookSelection() = 0;
    // The editor is done (saved, closed or deleted): the flow ends.
    virtual void didFinish() = 0;
};

} // namespace shelvara

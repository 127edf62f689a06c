#pragma once
// What the quote editor screen asks of its presenter: attaching and detaching, the typed text, and the
// buttons (save or close, delete, share, recognise text, choose the book).

#include <QString>
#include <memory>

namespace shelvara {

class InsertBubbleViewProtocol;

class InsertBubblePresenterProtocol {
public:
    virtual ~InsertBubblePresenterProtocol() = default;
    virtual void attach(const std::shared_ptr<InsertBubbleViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    // The text as it stands after every change (the empty string when there is none).
    virtual void textDidChange(const QString& text) = 0;
    // The save-or-close button.
    virtual void save() = 0;
    virtual void deleteQuote() = 0;
    virtual void share() = 0;
    virtual void recognizeText() = 0;
    virtual void selectBook() = 0;
};

} // namespace shelvara

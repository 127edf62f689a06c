#pragma once
// What the quote editor's presenter tells its screen: the text, the bubble's colour, the book (or the
// button to choose one), the save-or-close button and the title.

#include "app/shell/flow/MainViewProtocol.h"
#include "kit/model/Book.h"

#include <QColor>
#include <QString>
#include <optional>

namespace shelvara {

class InsertBubbleViewProtocol : public MainViewProtocol {
public:
    // Shows the text; an empty text also puts the cursor into it, so that a new quote can be typed at once.
    virtual void setText(const std::optional<QString>& text) = 0;
    // The bubble's colour; the text is white on a dark colour and black otherwise.
    virtual void setBubbleColor(const std::optional<QColor>& color) = 0;
    // The card of the book (cover, title, authors), or the button to choose a book when there is none.
    virtual void showBook(const std::optional<Book>& book) = 0;
    // The leading button: Save when the quote changed, Close otherwise; enabled or not.
    virtual void updateSaveButton(bool isChanged, bool isEnabled) = 0;
    virtual void showLeftTitle(const QString& title) = 0;
};

} // namespace shelvara

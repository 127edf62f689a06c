#pragma once
// The library and wishlist buttons of the details card, side by side. The list the book is in gets the
// filled button and the width, the other one its icon only; a book in no list shows both outlined, each
// half the width. Their clicks are the buttons' own.

#include "kit/model/BookState.h"

#include <QColor>
#include <QWidget>

class QHBoxLayout;

namespace shelvara {

class BookStateButton;

class DetailsStateButtons : public QWidget {
    Q_OBJECT
public:
    // The lists' colours, shared with the compact bar buttons that stand in for these.
    static QColor libraryColour() { return QColor(255, 149, 0); }  // system orange
    static QColor wishlistColour() { return QColor(255, 59, 48); } // system red

    explicit DetailsStateButtons(QWidget* parent = nullptr);

    BookStateButton* bookButton() const { return m_bookButton; }
    BookStateButton* bookmarkButton() const { return m_bookmarkButton; }

    void setBookState(BookState state);

private:
    QHBoxLayout* m_layout;
    BookStateButton* m_bookButton;
    BookStateButton* m_bookmarkButton;
};

} // namespace shelvara

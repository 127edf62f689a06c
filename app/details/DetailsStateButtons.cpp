/*
 * Keeps two buttons in one row and turns a book state into their looks and stretch factors. The
 * constructor sets both outlined at equal stretch, and setBookState() then rewrites look and
 * stretch of both on each call, so the result never depends on the state shown before.
 */
#include "app/details/DetailsStateButtons.h"

#include "app/details/BookStateButton.h"
#include "app/details/DetailsSectionPanel.h"

#include <QHBoxLayout>

namespace shelvara {

DetailsStateButtons::DetailsStateButtons(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_bookButton = new BookStateButton(libraryColour(), QStringLiteral("book.fill"),
                                       DetailsSectionPanel::text("Library"), this);
    m_bookmarkButton = new BookStateButton(wishlistColour(), QStringLiteral("bookmark.fill"),
                                           DetailsSectionPanel::text("Wishlist"), this);
    m_layout->addWidget(m_bookButton, 1);
    m_layout->addWidget(m_bookmarkButton, 1);
    // The same look as for BookState::none, so the row is right even before the first
    // setBookState() call.
    m_bookButton->setLook(BookStateButton::Look::outlined);
    m_bookmarkButton->setLook(BookStateButton::Look::outlined);
}

void DetailsStateButtons::setBookState(BookState state) {
    switch (state) {
    case BookState::none:
        m_bookButton->setLook(BookStateButton::Look::outlined);
        m_bookmarkButton->setLook(BookStateButton::Look::outlined);
        m_layout->setStretchFactor(m_bookButton, 1);
        m_layout->setStretchFactor(m_bookmarkButton, 1);
        break;
    case BookState::wishlist:
        m_bookButton->setLook(BookStateButton::Look::iconOnly);
        m_bookmarkButton->setLook(BookStateButton::Look::filled);
        // A stretch of 0 beside a stretch of 1 leaves the icon-only button at its own size and
        // gives the spare width to the other.
        m_layout->setStretchFactor(m_bookButton, 0);
        m_layout->setStretchFactor(m_bookmarkButton, 1);
        break;
    case BookState::library:
        m_bookButton->setLook(BookStateButton::Look::filled);
        m_bookmarkButton->setLook(BookStateButton::Look::iconOnly);
        m_layout->setStretchFactor(m_bookButton, 1);
        m_layout->setStretchFactor(m_bookmarkButton, 0);
        break;
    }
}

} // namespace shelvara

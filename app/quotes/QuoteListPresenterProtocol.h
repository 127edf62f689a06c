#pragma once
// What the quote list screen asks of its presenter: attaching and detaching, appearing, opening a quote or
// a new one, deleting, the search text, and the two drops (a text from another program onto a book, a
// quote of the list onto a book). The screen owns the presenter; the presenter holds the screen weakly.

#include "kit/model/Book.h"
#include "kit/model/Quote.h"

#include <QString>
#include <memory>

namespace shelvara {

class QuoteListViewProtocol;

class QuoteListPresenterProtocol {
public:
    // The longest text a drop may add as a quote; the screen refuses longer drops.
    static constexpr qsizetype maximumDroppedTextLength = 10000;

    virtual ~QuoteListPresenterProtocol() = default;
    virtual void attach(const std::shared_ptr<QuoteListViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void viewDidAppear() = 0;
    virtual void didSelect(const Quote& quote) = 0;
    // The editor for a new quote.
    virtual void addQuote() = 0;
    virtual void deleteQuote(const Quote& quote) = 0;
    // Every change of the search text, also the empty text.
    virtual void search(const QString& text) = 0;
    virtual void cancelSearch() = 0;
    // A dropped text becomes a quote of the book.
    virtual void addQuote(const QString& text, const Book& to) = 0;
    // A quote of the list dropped on a book's section.
    virtual void move(const Quote& quote, const Book& from, const Book& to) = 0;
};

} // namespace shelvara

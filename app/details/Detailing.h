#pragma once
// What the details presenter asks of its coordinator: the flows that start from the details screen (each a
// sheet over it), outside pages, and the end of the details flow. A flow that returns a result reports to
// the delegate given with it.
//
// The book form reports to the details presenter itself until its flow defines the delegate role it
// reports to.

#include "app/shell/flow/QuoteCoordinatorDelegate.h"
#include "app/shell/flow/SelectContactPresenterDelegate.h"
#include "app/shell/flow/SeriesAddingCoordinatorDelegate.h"
#include "app/shell/flow/TaggingCoordinatorDelegate.h"
#include "kit/model/Book.h"
#include "kit/model/Quote.h"

#include <QList>
#include <QUrl>
#include <memory>
#include <optional>

namespace shelvara {

class NewBookDetailsPresenter;

class Detailing {
public:
    virtual ~Detailing() = default;
    // The book form for the book (with the screen's unsaved edits).
    virtual void edit(const Book& book, const std::shared_ptr<NewBookDetailsPresenter>& delegate) = 0;
    // Whether that form is open (it may hold changes of its own).
    virtual bool isEditing() = 0;
    virtual void showTags(const QList<Tag>& selectedTags,
                          const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) = 0;
    virtual void showSeries(const std::optional<Series>& selectedSeries,
                            const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) = 0;
    // Another book's details over this screen.
    virtual void showBook(const Book& book) = 0;
    // The quote editor for the quote, or for a new quote of the book when none is given.
    virtual void showQuote(const std::optional<Quote>& quote,
                           const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) = 0;
    // The contact picker of a loan.
    virtual void lend(const std::shared_ptr<SelectContactPresenterDelegate>& delegate) = 0;
    // An outside page; only web addresses (http, https) are opened.
    virtual void open(const QUrl& url) = 0;
    virtual void dismissLastPresented() = 0;
    virtual void finish() = 0;
};

} // namespace shelvara

#pragma once
// The details coordinator's role as the presenter holds it: each call goes to the coordinator while it
// exists and does nothing after. Holding the coordinator itself would tie the coordinator, its navigation
// controller, the screen and the presenter into a cycle that is never released.

#include "app/details/Detailing.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakDetailing : public WeakRole<Detailing> {
public:
    using WeakRole::WeakRole;

    void edit(const Book& book, const std::shared_ptr<NewBookDetailsPresenter>& delegate) override {
        forward(&Detailing::edit, book, delegate);
    }
    bool isEditing() override { return forwardOr(false, &Detailing::isEditing); }
    void showTags(const QList<Tag>& selectedTags,
                  const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override {
        forward(&Detailing::showTags, selectedTags, delegate);
    }
    void showSeries(const std::optional<Series>& selectedSeries,
                    const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override {
        forward(&Detailing::showSeries, selectedSeries, delegate);
    }
    void showBook(const Book& book) override { forward(&Detailing::showBook, book); }
    void showQuote(const std::optional<Quote>& quote,
                   const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) override {
        forward(&Detailing::showQuote, quote, delegate);
    }
    void lend(const std::shared_ptr<SelectContactPresenterDelegate>& delegate) override {
        forward(&Detailing::lend, delegate);
    }
    void open(const QUrl& url) override { forward(&Detailing::open, url); }
    void dismissLastPresented() override { forward(&Detailing::dismissLastPresented); }
    void finish() override { forward(&Detailing::finish); }
};

} // namespace shelvara

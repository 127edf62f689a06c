#pragma once
// The details coordinator's role as the presenter holds it: each call goes to the coordinator while it
// exists and does nothing after. Holding the coordinator itself would tie the coordinator, its navigation
// controller, the screen and the presenter into a cycle that is never released.

#include "app/details/Detailing.h"

#include <memory>

namespace shelvara {

class WeakDetailing : public Detailing {
public:
    explicit WeakDetailing(std::weak_ptr<Detailing> target) : m_target(std::move(target)) {}

    void edit(const Book& book, const std::shared_ptr<NewBookDetailsPresenter>& delegate) override {
        if (auto target = m_target.lock())
            target->edit(book, delegate);
    }
    void showTags(const QList<Tag>& tags,
                  const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->showTags(tags, delegate);
    }
    void showSeries(const std::optional<Series>& series,
                    const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->showSeries(series, delegate);
    }
    void showBook(const Book& book) override {
        if (auto target = m_target.lock())
            target->showBook(book);
    }
    void showQuote(const std::optional<Quote>& quote,
                   const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->showQuote(quote, delegate);
    }
    void lend(const std::shared_ptr<SelectContactPresenterDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->lend(delegate);
    }
    void open(const QUrl& url) override {
        if (auto target = m_target.lock())
            target->open(url);
    }
    void dismissLastPresented() override {
        if (auto target = m_target.lock())
            target->dismissLastPresented();
    }
    void finish() override {
        if (auto target = m_target.lock())
            target->finish();
    }

private:
    std::weak_ptr<Detailing> m_target;
};

} // namespace shelvara

#pragma once
// The library coordinator's role as the presenter holds it: each call goes to the coordinator while it
// exists and does nothing after. Handing the presenter the coordinator itself would tie the coordinator, its
// navigation controller, the screen and the presenter into a cycle that is never released.

#include "app/lists/Navigating.h"

#include <memory>

namespace shelvara {

class WeakNavigating : public Navigating {
public:
    explicit WeakNavigating(std::weak_ptr<Navigating> target) : m_target(std::move(target)) {}

    void search(const std::optional<QString>& text) override {
        if (auto target = m_target.lock())
            target->search(text);
    }
    void scan() override {
        if (auto target = m_target.lock())
            target->scan();
    }
    void insert() override {
        if (auto target = m_target.lock())
            target->insert();
    }
    void showDetail(const Book& book) override {
        if (auto target = m_target.lock())
            target->showDetail(book);
    }
    void showOnboarding() override {
        if (auto target = m_target.lock())
            target->showOnboarding();
    }
    void showTagging(const QList<Tag>& tags,
                     const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->showTagging(tags, delegate);
    }
    void showSeriesAdding(const std::optional<Series>& series,
                          const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->showSeriesAdding(series, delegate);
    }
    void showSettings() override {
        if (auto target = m_target.lock())
            target->showSettings();
    }
    void showSort(const QList<Sort>& sort,
                  const std::shared_ptr<SortingCoordinatorDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->showSort(sort, delegate);
    }
    void showFilter(const Filter& filter, const BookListType& type,
                    const std::shared_ptr<FilteringCoordinatorDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->showFilter(filter, type, delegate);
    }

private:
    std::weak_ptr<Navigating> m_target;
};

} // namespace shelvara

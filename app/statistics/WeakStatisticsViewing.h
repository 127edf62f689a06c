#pragma once
// Hands the statistics presenter its coordinator without keeping the coordinator alive: the coordinator
// owns the screen, which owns the presenter, so a strong hold back would keep the flow forever.

#include "app/statistics/StatisticsViewing.h"

#include <memory>

namespace shelvara {

class WeakStatisticsViewing : public StatisticsViewing {
public:
    explicit WeakStatisticsViewing(std::weak_ptr<StatisticsViewing> target) : m_target(std::move(target)) {}

    void showBookList(const BookListType& listType) override {
        if (auto target = m_target.lock())
            target->showBookList(listType);
    }

private:
    std::weak_ptr<StatisticsViewing> m_target;
};

} // namespace shelvara

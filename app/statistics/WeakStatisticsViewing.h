#pragma once
// Hands the statistics presenter its coordinator without keeping the coordinator alive: the coordinator
// owns the screen, which owns the presenter, so a strong hold back would keep the flow forever.

#include "app/shell/flow/WeakRole.h"
#include "app/statistics/StatisticsViewing.h"

namespace shelvara {

class WeakStatisticsViewing : public WeakRole<StatisticsViewing> {
public:
    using WeakRole::WeakRole;

    void showBookList(const BookListType& listType) override {
        forward(&StatisticsViewing::showBookList, listType);
    }
};

} // namespace shelvara

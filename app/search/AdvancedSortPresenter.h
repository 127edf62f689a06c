#pragma once
// The logic of the sort editor: the working list of rules in priority order, shown as numbered rows
// ("Priority 1", ...) described by field and direction; a rule added from the picker unless it is there
// already, a rule deleted, a rule moved by drag and drop, and Save. A list handed in with a rule twice
// keeps its first occurrence.

#include "app/search/AdvancedSortPresenterDelegate.h"
#include "app/search/GroupedAddListPresenterProtocol.h"
#include "app/search/GroupedAddListViewProtocol.h"
#include "app/search/SortPresenterDelegate.h"
#include "app/search/Sorting.h"

#include <memory>

namespace shelvara {

class AdvancedSortPresenter : public GroupedAddListPresenterProtocol,
                              public SortPresenterDelegate,
                              public std::enable_shared_from_this<AdvancedSortPresenter> {
public:
    // The flow is held weakly.
    AdvancedSortPresenter(std::weak_ptr<Sorting> sortCoordinator, const QList<Sort>& sort);

    std::weak_ptr<AdvancedSortPresenterDelegate> delegate;

    const QList<Sort>& sort() const { return m_sort; }
    const QList<GroupedItem>& items() const { return m_items; }
    // The row of the rule at a position of the list.
    static GroupedItem item(const QList<Sort>& sort, qsizetype index);

    // GroupedAddListPresenterProtocol
    void attach(const std::shared_ptr<GroupedAddListViewProtocol>& view) override;
    void detachView() override { m_view.reset(); }
    void add() override;
    void deleteItem(const GroupedItem& item) override;
    void move(const GroupedItem& item, int to) override;
    void done() override;

    // SortPresenterDelegate
    void didSelect(const Sort& sort) override;

private:
    void reload(bool animated);

    std::weak_ptr<GroupedAddListViewProtocol> m_view;
    std::shared_ptr<Sorting> m_sortCoordinator;
    QList<Sort> m_sort;
    QList<GroupedItem> m_items;
};

} // namespace shelvara

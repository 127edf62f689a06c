#pragma once
// The sort flow of one book list: the rule editor at the root of the flow's navigation controller, the
// single-rule picker presented over it in a sheet of its own, the saved rules handed to the list before the
// flow ends, and the end of the flow when the reader closes its sheet.

#include "app/search/AdvancedSortPresenterDelegate.h"
#include "app/search/Sorting.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/SortingCoordinatorDelegate.h"

#include <memory>

namespace shelvara {

class GroupedAddListViewController;

class SortCoordinator : public BaseCoordinator, public Sorting, public AdvancedSortPresenterDelegate {
public:
    SortCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                    QList<Sort> selectedSort);

    std::weak_ptr<SortingCoordinatorDelegate> delegate;

    const QList<Sort>& selectedSort() const { return m_selectedSort; }
    std::shared_ptr<GroupedAddListViewController> rootScreen() const { return m_screen.lock(); }

    void start() override;

    // Sorting
    void showSortPicker(const std::optional<Sort>& selected,
                        const std::shared_ptr<SortPresenterDelegate>& delegate) override;
    void dismissTopViewController() override;
    void finish() override;

    // AdvancedSortPresenterDelegate: the list gets the rules first, then the flow ends.
    void didApply(const QList<Sort>& sort) override;

    // A sheet the user closed: the picker leaves the stack; the flow's own sheet ends the flow.
    void presentationDidDismiss(platform::ViewController& presented) override;

private:
    QList<Sort> m_selectedSort;
    std::weak_ptr<GroupedAddListViewController> m_screen;
};

} // namespace shelvara

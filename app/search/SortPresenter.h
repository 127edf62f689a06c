#pragma once
// The single-rule picker of the sort flow on the shared pick list: one row per sort field, then the two
// directions; a tap changes only its own group. "Add" hands the rule to the sort editor and closes the
// picker; the dismiss command closes it without a rule.

#include "app/search/SortPresenterDelegate.h"
#include "app/search/Sorting.h"
#include "app/shell/controls/SelectableListPresenterProtocol.h"
#include "app/shell/controls/SelectableListViewProtocol.h"

#include <memory>
#include <optional>

namespace shelvara {

class SortPresenter : public SelectableListPresenterProtocol,
                      public std::enable_shared_from_this<SortPresenter> {
public:
    // Starts at the preselection, or by title, ascending. The flow is held weakly.
    SortPresenter(const std::optional<Sort>& sort, std::weak_ptr<Sorting> sortCoordinator);

    std::weak_ptr<SortPresenterDelegate> delegate;

    const Sort& sort() const { return m_sort; }
    // The two sections of rows: the fields, then the directions.
    static std::vector<SelectableItemSectionViewModel> sections();

    // SelectableListPresenterProtocol
    std::optional<std::vector<KeyAction>> keyActions() const override {
        return std::vector<KeyAction>{KeyAction::dismiss};
    }
    void attach(const std::shared_ptr<SelectableListViewProtocol>& view) override;
    void detachView() override { m_view.reset(); }
    void viewWillDisappear() override {}
    void search(const QString&) override {}
    void cancelSearch() override {}
    void didSelect(const SelectableItem& item) override;
    void done() override;
    void dismiss() override;
    bool isSelected(const SelectableItem& item) const override;

private:
    std::weak_ptr<SelectableListViewProtocol> m_view;
    std::shared_ptr<Sorting> m_sortCoordinator;
    Sort m_sort;
};

} // namespace shelvara

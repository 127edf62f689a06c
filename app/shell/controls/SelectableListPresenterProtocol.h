#pragma once
// What a pick-list screen asks of the presenter that drives it: its key commands, attaching and detaching
// the view, search, taps, the select button, closing, and whether a row is chosen.

#include "app/shell/controls/SelectableItem.h"
#include "app/shell/flow/KeyAction.h"

#include <memory>
#include <optional>
#include <vector>

namespace shelvara {

class SelectableListViewProtocol;

class SelectableListPresenterProtocol {
public:
    virtual ~SelectableListPresenterProtocol() = default;
    virtual std::optional<std::vector<KeyAction>> keyActions() const = 0;
    // The presenter keeps the view weakly.
    virtual void attach(const std::shared_ptr<SelectableListViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void viewWillDisappear() = 0;
    virtual void search(const QString& text) = 0;
    virtual void cancelSearch() = 0;
    virtual void didSelect(const SelectableItem& item) = 0;
    virtual void done() = 0;
    virtual void dismiss() = 0;
    // The add button, for lists that show one.
    virtual void addDidTap() {}
    virtual bool isSelected(const SelectableItem& item) const = 0;
};

} // namespace shelvara

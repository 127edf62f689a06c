#pragma once
// What a presenter tells a pick-list screen: whether it searches, whether several rows may be chosen, its
// rows, its title, whether the select button shows, and which of its bar buttons show (the screen makes
// and keeps the items).

#include "app/shell/controls/SelectableItemSectionViewModel.h"
#include "app/shell/flow/MainViewProtocol.h"

#include <optional>
#include <vector>

namespace shelvara {

class SelectableListViewProtocol : public MainViewProtocol {
public:
    virtual void setIsSearchable(bool searchable) = 0;
    virtual void setMultipleSelection(bool multiple) = 0;
    virtual void reload(const std::vector<SelectableItemSectionViewModel>& sections, bool animated) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void setSelectButtonHidden(bool hidden) = 0;
    // A leading Close button that calls the presenter's dismiss(), shown or taken away.
    virtual void showCloseButton(bool show) { (void)show; }
    // A leading done-style button with the title that calls the presenter's done(); none without a title.
    virtual void showDoneButton(const std::optional<QString>& title) { (void)title; }
    // A trailing add button that calls the presenter's addDidTap(), shown or taken away.
    virtual void showAddButton(bool show) { (void)show; }
};

} // namespace shelvara

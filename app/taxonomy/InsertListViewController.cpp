/*
 * Registers the screen and ties the shared list's hooks to its presenter's attachment, release and
 * editing reports.
 */
#include "app/taxonomy/InsertListViewController.h"

#include "app/shell/flow/Storyboarded.h"
#include "app/taxonomy/InsertTableViewCell.h"

namespace shelvara {

SHELVARA_REGISTER_SCREEN(InsertListViewController, AppStoryboard::search)

InsertTableViewCell* InsertListViewController::makeCell() const {
    return new InsertTableViewCell;
}

void InsertListViewController::attachPresenter() {
    // When no shared_ptr owns the screen, the lock gives null and nothing is attached.
    if (auto self = std::dynamic_pointer_cast<InsertListViewProtocol>(weak_from_this().lock()))
        presenter->attach(self);
}

void InsertListViewController::releasePresenter() {
    if (presenter)
        presenter->detachView();
    // Let go only after detachView(); a repeated call finds null and does nothing.
    presenter.reset();
}

void InsertListViewController::presenterEditingDidChange(bool isEditing) {
    if (presenter)
        presenter->editingDidChange(isEditing);
}

} // namespace shelvara

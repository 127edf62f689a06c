/*
 * Links the shared list with its presenter in both directions. What the presenter asks of the view
 * goes to the base class's list code, and what the base class reports through its hooks goes to
 * the presenter. The presenter pointer is the only state added here.
 */
#pragma once
// The editable list screen of series and categories (and of their managers in the settings): the shared
// name-list screen driven by an InsertListPresenterProtocol. Made by name in the "Search" group; whoever
// makes it sets its presenter before the view loads.

#include "app/taxonomy/EditableListViewController.h"
#include "app/taxonomy/InsertListPresenterProtocol.h"
#include "app/taxonomy/InsertListViewProtocol.h"

#include <memory>

namespace shelvara {

class InsertListViewController : public EditableListViewController, public InsertListViewProtocol {
    Q_OBJECT
public:
    InsertListViewController() = default;

    QString reuseIdentifier() const { return QStringLiteral("InsertTableViewCell"); }

    std::shared_ptr<InsertListPresenterProtocol> presenter;

    // InsertListViewProtocol
    bool multipleSelection() const override { return multipleSelectionShown(); }
    // The flag is kept in the base class and starts out true.
    void setMultipleSelection(bool multiple) override { setMultipleSelectionShown(multiple); }
    void reload(const QList<InsertItem>& items, bool animated) override { reloadRows(items, animated); }
    // The base method has the same signature and is not virtual, so the call must be qualified:
    // unqualified, it would reach this override again and recurse without end. The same holds for
    // updateSaveButton() and setLeftTitle().
    void keepUnsavedEdits(const QList<InsertItem>& unsaved) override {
        EditableListViewController::keepUnsavedEdits(unsaved);
    }
    void updateSaveButton(bool visible) override { EditableListViewController::updateSaveButton(visible); }
    void setLeftTitle(const QString& title) override { EditableListViewController::setLeftTitle(title); }
    void tearDown() override { tearDownList(); }

protected:
    InsertTableViewCell* makeCell() const override;
    bool hasPresenter() const override { return presenter != nullptr; }
    void attachPresenter() override;
    void releasePresenter() override;
    // This forward and those down to presenterDelete() dereference the pointer unchecked, so they
    // need hasPresenter() to be true.
    void presenterSearch(const QString& text) override { presenter->search(text); }
    void presenterCancelSearch() override { presenter->cancelSearch(); }
    void presenterDone() override { presenter->done(); }
    void presenterSelect(const InsertItem& item) override { presenter->didSelect(item); }
    bool presenterIsSelected(const InsertItem& item) const override { return presenter->isSelected(item); }
    void presenterAdd(const InsertItem& item) override { presenter->add(item); }
    void presenterUpdate(const InsertItem& item) override { presenter->update(item); }
    void presenterDelete(const InsertItem& item) override { presenter->remove(item); }
    // Checks for a presenter itself, so it may also be called without one.
    void presenterEditingDidChange(bool isEditing) override;
};

} // namespace shelvara

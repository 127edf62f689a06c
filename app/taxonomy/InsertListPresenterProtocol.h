#pragma once
// What the editable list screen asks of the presenter behind it (series or categories): attaching, search,
// Save, taps, adding, renaming and deleting rows, the end of editing mode, and whether a row is chosen.

#include "app/taxonomy/InsertItem.h"

#include <QString>
#include <memory>

namespace shelvara {

class InsertListViewProtocol;

class InsertListPresenterProtocol {
public:
    virtual ~InsertListPresenterProtocol() = default;
    // The presenter keeps the view weakly, sets its title and Save button, and loads the rows.
    virtual void attach(const std::shared_ptr<InsertListViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void search(const QString& text) = 0;
    virtual void cancelSearch() = 0;
    // Save: the selection goes to the caller.
    virtual void done() = 0;
    virtual void didSelect(const InsertItem& item) = 0;
    // A new row (fresh identifier, empty name) goes on top.
    virtual void add(const InsertItem& item) = 0;
    // A row's name changed (every keystroke); no reload is expected.
    virtual void update(const InsertItem& item) = 0;
    virtual void remove(const InsertItem& item) = 0;
    // Editing mode was applied; when it ends the presenter stores its edits.
    virtual void editingDidChange(bool isEditing) = 0;
    virtual bool isSelected(const InsertItem& item) const = 0;
};

} // namespace shelvara

#pragma once
// What the series and category presenters tell the editable list screen: its rows, whether several rows
// may show as chosen, whether the Save button shows, and its title.

#include "app/shell/flow/MainViewProtocol.h"
#include "app/taxonomy/InsertItem.h"

#include <QList>
#include <QString>

namespace shelvara {

class InsertListViewProtocol : public MainViewProtocol {
public:
    // False: a tap shows every other row as not chosen.
    virtual bool multipleSelection() const = 0;
    virtual void setMultipleSelection(bool multiple) = 0;
    // Replaces the rows; differences are animated only when asked and below 5000 rows.
    virtual void reload(const QList<InsertItem>& items, bool animated) = 0;
    // After a failed write, with the rows as stored: editing again, these rows holding the names typed
    // before in their fields, which the presenter is given again as edits (update) to be saved once more.
    virtual void keepUnsavedEdits(const QList<InsertItem>& unsaved) = 0;
    // True: a Save button in front of the left bar items; false removes it.
    virtual void updateSaveButton(bool visible) = 0;
    // The large title at the left of the navigation bar.
    virtual void setLeftTitle(const QString& title) = 0;
};

} // namespace shelvara

#pragma once
// What the tag list presenter tells its screen: the tags to show, whether the Save button shows, and the
// title.

#include "app/shell/flow/MainViewProtocol.h"
#include "kit/model/Tag.h"

#include <QList>
#include <QString>

namespace shelvara {

class TagListViewProtocol : public MainViewProtocol {
public:
    // Replaces the rows (repeats dropped); differences are animated only when asked and below 5000 tags.
    virtual void reload(const QList<Tag>& tags, bool animated) = 0;
    // After a failed write, with the rows as stored: editing again, these tags' rows holding the names and
    // colours chosen before, which the presenter is given again as edits (update) to be saved once more.
    virtual void keepUnsavedEdits(const QList<Tag>& unsaved) = 0;
    virtual void updateSaveButton(bool visible) = 0;
    virtual void setLeftTitle(const QString& title) = 0;
};

} // namespace shelvara

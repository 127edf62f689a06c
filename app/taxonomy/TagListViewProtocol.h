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
    virtual void updateSaveButton(bool visible) = 0;
    virtual void setLeftTitle(const QString& title) = 0;
};

} // namespace shelvara

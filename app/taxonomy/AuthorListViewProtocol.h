#pragma once
// What the author list presenter tells its screen: the authors to show, whether the Save button shows, and
// the title.

#include "app/shell/flow/MainViewProtocol.h"
#include "kit/model/Author.h"

#include <QList>
#include <QString>

namespace shelvara {

class AuthorListViewProtocol : public MainViewProtocol {
public:
    // Replaces the rows (repeats dropped); differences are animated only when asked and below 5000 authors.
    virtual void reload(const QList<Author>& authors, bool animated) = 0;
    virtual void updateSaveButton(bool visible) = 0;
    virtual void setLeftTitle(const QString& title) = 0;
};

} // namespace shelvara

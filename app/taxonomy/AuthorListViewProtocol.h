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
    // After a failed write: the author's dialog again, holding the name and surname typed before, to be
    // saved once more (an added author when `added`, else a rename of the author with its identifier).
    virtual void showUnsavedAuthor(const Author& author, bool added) = 0;
    virtual void updateSaveButton(bool visible) = 0;
    virtual void setLeftTitle(const QString& title) = 0;
};

} // namespace shelvara

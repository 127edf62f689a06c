#pragma once
// What the tag list screen asks of its presenter: attaching, search, Save, taps, adding, renaming,
// recolouring and deleting tags, the end of editing mode, and whether a tag is chosen.

#include "kit/model/Tag.h"

#include <QString>
#include <memory>

namespace shelvara {

class TagListViewProtocol;

class TagListPresenterProtocol {
public:
    virtual ~TagListPresenterProtocol() = default;
    virtual void attach(const std::shared_ptr<TagListViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void search(const QString& text) = 0;
    virtual void cancelSearch() = 0;
    virtual void done() = 0;
    virtual void didSelect(const Tag& tag) = 0;
    virtual void add(const Tag& tag) = 0;
    // A row's name (every keystroke) or colour changed.
    virtual void update(const Tag& tag) = 0;
    virtual void remove(const Tag& tag) = 0;
    virtual void editingDidChange(bool isEditing) = 0;
    virtual bool isSelected(const Tag& tag) const = 0;
};

} // namespace shelvara

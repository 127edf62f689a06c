/*
 * Translates between the presenter's tags and the rows of the shared list screen. Rows carry an
 * identifier, name and colour but no book count, so reload notes the counts by identifier and
 * tag() puts them back when a row is handed to the presenter.
 */
#include "app/taxonomy/TagListViewController.h"

#include "app/shell/flow/Storyboarded.h"
#include "app/taxonomy/TagTableViewCell.h"
#include "kit/model/Colors.h"

namespace shelvara {

SHELVARA_REGISTER_SCREEN(TagListViewController, AppStoryboard::search)

InsertTableViewCell* TagListViewController::makeCell() const {
    return new TagTableViewCell;
}

void TagListViewController::attachPresenter() {
    // The weak pointer comes from a base class, so it is cast to the view interface; without an
    // owner the presenter is not attached.
    if (auto self = std::dynamic_pointer_cast<TagListViewProtocol>(weak_from_this().lock()))
        presenter->attach(self);
}

void TagListViewController::releasePresenter() {
    // Detaches before letting go, as another owner may keep the presenter alive.
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

void TagListViewController::presenterEditingDidChange(bool isEditing) {
    if (presenter)
        presenter->editingDidChange(isEditing);
}

InsertItem TagListViewController::newItem(const QString& id) const {
    return InsertItem(id, QString(), Colors::darkGreen());
}

Tag TagListViewController::tag(const InsertItem& item) const {
    // A row just added has no count yet and gets 0.
    return Tag(item.id(), item.name(), item.color(), m_counts.value(item.id(), 0));
}

void TagListViewController::reload(const QList<Tag>& tags, bool animated) {
    QList<InsertItem> items;
    items.reserve(tags.size());
    for (const Tag& tag : tags) {
        items.append(InsertItem(tag.id(), tag.name(), tag.color()));
        m_counts.insert(tag.id(), tag.associatedBooksCount());
    }
    reloadRows(items, animated);
}

void TagListViewController::keepUnsavedEdits(const QList<Tag>& unsaved) {
    QList<InsertItem> items;
    items.reserve(unsaved.size());
    for (const Tag& tag : unsaved)
        items.append(InsertItem(tag.id(), tag.name(), tag.color()));
    // Qualified because this class's own function of the same name hides the base's.
    EditableListViewController::keepUnsavedEdits(items);
}

QList<Tag> TagListViewController::shownTags() const {
    QList<Tag> tags;
    for (const InsertItem& item : shownItems())
        tags.append(tag(item));
    return tags;
}

} // namespace shelvara

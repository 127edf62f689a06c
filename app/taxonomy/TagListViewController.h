#pragma once
// The tag list screen: the shared name-list screen with tag rows (a coloured name, a palette while the name
// is typed), driven by a TagListPresenterProtocol. Any number of tags may show as chosen. Made by name in
// the "Search" group; whoever makes it sets its presenter before the view loads.

#include "app/taxonomy/EditableListViewController.h"
#include "app/taxonomy/TagListPresenterProtocol.h"
#include "app/taxonomy/TagListViewProtocol.h"

#include <QHash>
#include <memory>

namespace shelvara {

class TagListViewController : public EditableListViewController, public TagListViewProtocol {
    Q_OBJECT
public:
    TagListViewController() = default;

    QString reuseIdentifier() const { return QStringLiteral("TagTableViewCell"); }

    std::shared_ptr<TagListPresenterProtocol> presenter;

    // The tags shown, in order.
    QList<Tag> shownTags() const;

    // TagListViewProtocol
    void reload(const QList<Tag>& tags, bool animated) override;
    void keepUnsavedEdits(const QList<Tag>& unsaved) override;
    void updateSaveButton(bool visible) override { EditableListViewController::updateSaveButton(visible); }
    void setLeftTitle(const QString& title) override { EditableListViewController::setLeftTitle(title); }
    void tearDown() override { tearDownList(); }

protected:
    InsertTableViewCell* makeCell() const override;
    bool hasPresenter() const override { return presenter != nullptr; }
    void attachPresenter() override;
    void releasePresenter() override;
    void presenterSearch(const QString& text) override { presenter->search(text); }
    void presenterCancelSearch() override { presenter->cancelSearch(); }
    void presenterDone() override { presenter->done(); }
    void presenterSelect(const InsertItem& item) override { presenter->didSelect(tag(item)); }
    bool presenterIsSelected(const InsertItem& item) const override {
        return presenter->isSelected(tag(item));
    }
    void presenterAdd(const InsertItem& item) override { presenter->add(tag(item)); }
    void presenterUpdate(const InsertItem& item) override { presenter->update(tag(item)); }
    void presenterDelete(const InsertItem& item) override { presenter->remove(tag(item)); }
    void presenterEditingDidChange(bool isEditing) override;
    // A new tag: no name, the colour "darkGreen".
    InsertItem newItem(const QString& id) const override;

private:
    // The tag of a row (its book count as last handed over).
    Tag tag(const InsertItem& item) const;

    QHash<QString, qint64> m_counts;
};

} // namespace shelvara

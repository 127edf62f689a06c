#pragma once
// The tag choice list of the filter flow: the tags that the list's books carry, any number of them,
// searchable by name. A tap ticks a value or unticks it; the choice keeps the order in which values were
// ticked.

#include "app/search/TagListFilterPresenterDelegate.h"
#include "app/search/FilterChoiceListPresenter.h"

namespace shelvara {

class TagListFilterPresenter : public FilterChoiceListPresenter {
public:
    // The values on offer, already in display order, and the current choice.
    TagListFilterPresenter(std::weak_ptr<Filtering> filteringCoordinator, QList<Tag> offered, QList<Tag> selected);

    std::weak_ptr<TagListFilterPresenterDelegate> delegate;

    const QList<Tag>& selectedTags() const { return m_selected; }
    const QList<Tag>& allTags() const { return m_all; }
    QList<Tag> filteredTags() const;

    void didSelect(const SelectableItem& item) override;
    bool isSelected(const SelectableItem& item) const override;

protected:
    qsizetype offeredCount() const override { return m_all.size(); }
    QString searchKey(qsizetype index) const override;
    SelectableItem row(qsizetype index) const override;
    void handOver() override;

private:
    QList<Tag> m_all;
    QList<Tag> m_selected;
};

} // namespace shelvara

#pragma once
// The category choice list of the filter flow: the categories of the list's books, any number of them,
// searchable by name. A tap ticks a value or unticks it; the choice keeps the order in which values were
// ticked.

#include "app/search/CategoryListFilterPresenterDelegate.h"
#include "app/search/FilterChoiceListPresenter.h"

namespace shelvara {

class CategoryListFilterPresenter : public FilterChoiceListPresenter {
public:
    // The values on offer, already in display order, and the current choice.
    CategoryListFilterPresenter(std::weak_ptr<Filtering> filteringCoordinator, QList<Category> offered, QList<Category> selected);

    std::weak_ptr<CategoryListFilterPresenterDelegate> delegate;

    const QList<Category>& selectedCategories() const { return m_selected; }
    const QList<Category>& allCategories() const { return m_all; }
    QList<Category> filteredCategories() const;

    void didSelect(const SelectableItem& item) override;
    bool isSelected(const SelectableItem& item) const override;

protected:
    qsizetype offeredCount() const override { return m_all.size(); }
    QString searchKey(qsizetype index) const override;
    SelectableItem row(qsizetype index) const override;
    void handOver() override;

private:
    QList<Category> m_all;
    QList<Category> m_selected;
};

} // namespace shelvara

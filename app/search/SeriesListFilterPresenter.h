#pragma once
// The series choice list of the filter flow: the series of the list's books, any number of them, searchable
// by name. A tap ticks a value or unticks it; the choice keeps the order in which values were ticked.
// Several series may be ticked: a book matches when its series is any of them.

#include "app/search/SeriesListFilterPresenterDelegate.h"
#include "app/search/FilterChoiceListPresenter.h"

namespace shelvara {

class SeriesListFilterPresenter : public FilterChoiceListPresenter {
public:
    // The values on offer, already in display order, and the current choice.
    SeriesListFilterPresenter(std::weak_ptr<Filtering> filteringCoordinator, QList<Series> offered, QList<Series> selected);

    std::weak_ptr<SeriesListFilterPresenterDelegate> delegate;

    const QList<Series>& selectedSeriesList() const { return m_selected; }
    const QList<Series>& allSeriesList() const { return m_all; }
    QList<Series> filteredSeriesList() const;

    void didSelect(const SelectableItem& item) override;
    bool isSelected(const SelectableItem& item) const override;

protected:
    qsizetype offeredCount() const override { return m_all.size(); }
    QString searchKey(qsizetype index) const override;
    SelectableItem row(qsizetype index) const override;
    void handOver() override;

private:
    QList<Series> m_all;
    QList<Series> m_selected;
};

} // namespace shelvara

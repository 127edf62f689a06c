#pragma once
// The read-status choice list of the filter flow: all, read, reading, not read, exactly one of them chosen,
// without a search field. "All" leaves the read status unrestricted.

#include "app/search/FilterChoiceListPresenter.h"
#include "app/search/ReadStatusFilterPresenterDelegate.h"

namespace shelvara {

class ReadStatusFilterPresenter : public FilterChoiceListPresenter {
public:
    ReadStatusFilterPresenter(std::weak_ptr<Filtering> filteringCoordinator, QList<ReadFilter> offered,
                              ReadFilter selected);

    std::weak_ptr<ReadStatusFilterPresenterDelegate> delegate;

    ReadFilter selectedReadStatus() const { return m_selected; }
    const QList<ReadFilter>& allReadState() const { return m_all; }
    QList<ReadFilter> filteredReadState() const;

    void didSelect(const SelectableItem& item) override;
    bool isSelected(const SelectableItem& item) const override;

protected:
    qsizetype offeredCount() const override { return m_all.size(); }
    QString searchKey(qsizetype index) const override;
    SelectableItem row(qsizetype index) const override;
    void handOver() override;

private:
    QList<ReadFilter> m_all;
    ReadFilter m_selected;
};

} // namespace shelvara

#pragma once
// A choice list of the filter flow over one kind of library value (tags, categories, authors, series): the
// values on offer in display order, any number of them ticked in the order they were ticked, searchable by
// their label, the choice handed to the list's delegate. The kinds it serves are made in its source file.

#include "app/search/FilterChoiceListPresenter.h"

#include <QList>
#include <memory>

namespace shelvara {

template <class Value, class Delegate> class ValueChoiceListPresenter : public FilterChoiceListPresenter {
public:
    // The values on offer, already in display order, and the current choice.
    ValueChoiceListPresenter(std::weak_ptr<Filtering> filteringCoordinator, QList<Value> offered,
                             QList<Value> selected);

    std::weak_ptr<Delegate> delegate;

    const QList<Value>& selected() const { return m_selected; }
    const QList<Value>& all() const { return m_all; }
    // The values the search shows, in display order.
    QList<Value> filtered() const;

    // A tap ticks a value or unticks it.
    void didSelect(const SelectableItem& item) override;
    bool isSelected(const SelectableItem& item) const override;

protected:
    qsizetype offeredCount() const override { return m_all.size(); }
    QString searchKey(qsizetype index) const override;
    SelectableItem row(qsizetype index) const override;
    void handOver() override;

private:
    QList<Value> m_all;
    QList<Value> m_selected;
};

} // namespace shelvara

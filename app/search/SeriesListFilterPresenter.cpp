/*
 * Keeps the ticked series apart from the series on offer: rows and search keys are read by index
 * from the offered list, taps edit the ticked list, and handOver gives the ticked list to the
 * delegate.
 */
#include "app/search/SeriesListFilterPresenter.h"

namespace shelvara {

SeriesListFilterPresenter::SeriesListFilterPresenter(std::weak_ptr<Filtering> filteringCoordinator, QList<Series> offered, QList<Series> selected)
    : FilterChoiceListPresenter(std::move(filteringCoordinator), {"Series", std::nullopt, true, true}),
      m_all(std::move(offered)), m_selected(std::move(selected)) {}

QList<Series> SeriesListFilterPresenter::filteredSeriesList() const {
    QList<Series> values;
    for (qsizetype index : shown())
        values.append(m_all.at(index));
    return values;
}

QString SeriesListFilterPresenter::searchKey(qsizetype index) const {
    return m_all.at(index).name();
}

SelectableItem SeriesListFilterPresenter::row(qsizetype index) const {
    const Series& value = m_all.at(index);
    return {value.id(), value.name(), std::nullopt, std::nullopt, value};
}

void SeriesListFilterPresenter::didSelect(const SelectableItem& item) {
    const Series* value = item.associated<Series>();
    if (!value)
        return;
    // removeAll tests and unticks in one step: a count of zero means the series was not ticked, so
    // it is appended. With A, B ticked, a tap on A leaves B, and another tap gives B, A.
    if (m_selected.removeAll(*value) == 0)
        m_selected.append(*value);
}

bool SeriesListFilterPresenter::isSelected(const SelectableItem& item) const {
    const Series* value = item.associated<Series>();
    return value && m_selected.contains(*value);
}

void SeriesListFilterPresenter::handOver() {
    if (auto target = delegate.lock())
        target->didSelectSeriesList(m_selected);
}

} // namespace shelvara

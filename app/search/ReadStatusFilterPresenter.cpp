/*
 * Supplies the choice list with read-status rows and keeps the single chosen value. The base class
 * works with positions in m_all, which searchKey and row turn into text and rows. Each row carries
 * its ReadFilter, and didSelect and isSelected read that value back instead of comparing the row's
 * text.
 */
#include "app/search/ReadStatusFilterPresenter.h"

#include "platform/core/Localized.h"

namespace shelvara {

ReadStatusFilterPresenter::ReadStatusFilterPresenter(std::weak_ptr<Filtering> filteringCoordinator,
                                                     QList<ReadFilter> offered, ReadFilter selected)
    : FilterChoiceListPresenter(std::move(filteringCoordinator), {"Read", false, false, false}),
      m_all(std::move(offered)), m_selected(selected) {}

QList<ReadFilter> ReadStatusFilterPresenter::filteredReadState() const {
    QList<ReadFilter> values;
    for (qsizetype index : shown())
        values.append(m_all.at(index));
    return values;
}

QString ReadStatusFilterPresenter::searchKey(qsizetype index) const {
    return platform::Localized::string(rawValue(m_all.at(index)));
}

SelectableItem ReadStatusFilterPresenter::row(qsizetype index) const {
    const ReadFilter value = m_all.at(index);
    return {rawValue(value), platform::Localized::string(rawValue(value)), std::nullopt, std::nullopt, value};
}

void ReadStatusFilterPresenter::didSelect(const SelectableItem& item) {
    if (const ReadFilter* value = item.associated<ReadFilter>())
        m_selected = *value;
}

bool ReadStatusFilterPresenter::isSelected(const SelectableItem& item) const {
    const ReadFilter* value = item.associated<ReadFilter>();
    return value && *value == m_selected;
}

void ReadStatusFilterPresenter::handOver() {
    // m_selected is sent even if no row was tapped, so the delegate then receives the value given
    // to the constructor.
    if (auto target = delegate.lock())
        target->didSelectReadStatus(m_selected);
}

} // namespace shelvara

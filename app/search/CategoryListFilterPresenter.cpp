/*
 * Offers a list of categories and keeps the ticked ones. searchKey and row use the same name, so
 * the text searched is the text displayed, while selection compares the category carried by the
 * row.
 */
#include "app/search/CategoryListFilterPresenter.h"

namespace shelvara {

CategoryListFilterPresenter::CategoryListFilterPresenter(std::weak_ptr<Filtering> filteringCoordinator, QList<Category> offered, QList<Category> selected)
    : FilterChoiceListPresenter(std::move(filteringCoordinator), {"Categories", std::nullopt, true, true}),
      m_all(std::move(offered)), m_selected(std::move(selected)) {}

QList<Category> CategoryListFilterPresenter::filteredCategories() const {
    // Keeps the order in which shown() lists the indices.
    QList<Category> values;
    for (qsizetype index : shown())
        values.append(m_all.at(index));
    return values;
}

QString CategoryListFilterPresenter::searchKey(qsizetype index) const {
    return m_all.at(index).name();
}

SelectableItem CategoryListFilterPresenter::row(qsizetype index) const {
    const Category& value = m_all.at(index);
    // The category goes into the row as its last value, from which didSelect and isSelected read
    // it back.
    return {value.id(), value.name(), std::nullopt, std::nullopt, value};
}

void CategoryListFilterPresenter::didSelect(const SelectableItem& item) {
    const Category* value = item.associated<Category>();
    if (!value)
        return;
    // Unticks a ticked category, or else adds it at the end, so m_selected holds the order of
    // ticking.
    if (m_selected.removeAll(*value) == 0)
        m_selected.append(*value);
}

bool CategoryListFilterPresenter::isSelected(const SelectableItem& item) const {
    const Category* value = item.associated<Category>();
    return value && m_selected.contains(*value);
}

void CategoryListFilterPresenter::handOver() {
    // Without a living delegate the choice is not passed on.
    if (auto target = delegate.lock())
        target->didSelectCategories(m_selected);
}

} // namespace shelvara

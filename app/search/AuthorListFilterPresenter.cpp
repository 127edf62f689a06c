/*
 * Offers a list of authors and keeps the ticked ones. Rows are addressed by their index in m_all,
 * and each row carries its author, so a tap can be matched to m_selected by value.
 */
#include "app/search/AuthorListFilterPresenter.h"

namespace shelvara {

AuthorListFilterPresenter::AuthorListFilterPresenter(std::weak_ptr<Filtering> filteringCoordinator, QList<Author> offered, QList<Author> selected)
    : FilterChoiceListPresenter(std::move(filteringCoordinator), {"Authors", std::nullopt, true, true}),
      m_all(std::move(offered)), m_selected(std::move(selected)) {}

QList<Author> AuthorListFilterPresenter::filteredAuthors() const {
    QList<Author> values;
    // shown() gives indices into m_all, which are turned back into authors here.
    for (qsizetype index : shown())
        values.append(m_all.at(index));
    return values;
}

QString AuthorListFilterPresenter::searchKey(qsizetype index) const {
    return m_all.at(index).completeSurnameName();
}

SelectableItem AuthorListFilterPresenter::row(qsizetype index) const {
    const Author& value = m_all.at(index);
    return {value.id(), value.completeSurnameName(), std::nullopt, std::nullopt, value};
}

void AuthorListFilterPresenter::didSelect(const SelectableItem& item) {
    // Null when the item carries no author; such a tap is ignored.
    const Author* value = item.associated<Author>();
    if (!value)
        return;
    // removeAll returns how many it removed, so 0 means not ticked yet: with A, B ticked, tapping
    // A leaves B, and tapping A again gives B, A.
    if (m_selected.removeAll(*value) == 0)
        m_selected.append(*value);
}

bool AuthorListFilterPresenter::isSelected(const SelectableItem& item) const {
    const Author* value = item.associated<Author>();
    return value && m_selected.contains(*value);
}

void AuthorListFilterPresenter::handOver() {
    if (auto target = delegate.lock())
        target->didSelectAuthors(m_selected);
}

} // namespace shelvara

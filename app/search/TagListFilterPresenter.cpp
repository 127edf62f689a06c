/*
 * Backs the tag choice with two lists, the tags on offer and the tags ticked so far. Rows and
 * search keys are read by index from the first, a tap edits the second, and handOver passes the
 * second to the delegate if it still exists.
 */
#include "app/search/TagListFilterPresenter.h"

#include <algorithm>

namespace shelvara {

namespace {
// Tags are the same tag by identifier: a tag renamed or recoloured since the filter was made still counts.
bool sameTag(const Tag& a, const Tag& b) {
    return a.id() == b.id();
}
} // namespace

TagListFilterPresenter::TagListFilterPresenter(std::weak_ptr<Filtering> filteringCoordinator,
                                               QList<Tag> offered, QList<Tag> selected)
    : FilterChoiceListPresenter(std::move(filteringCoordinator), {"Tags", std::nullopt, true, true}),
      m_all(std::move(offered)), m_selected(std::move(selected)) {}

QList<Tag> TagListFilterPresenter::filteredTags() const {
    QList<Tag> values;
    for (qsizetype index : shown())
        values.append(m_all.at(index));
    return values;
}

QString TagListFilterPresenter::searchKey(qsizetype index) const {
    return m_all.at(index).name();
}

SelectableItem TagListFilterPresenter::row(qsizetype index) const {
    const Tag& tag = m_all.at(index);
    return {tag.id(), tag.name(), tag.color(), std::nullopt, tag};
}

void TagListFilterPresenter::didSelect(const SelectableItem& item) {
    const Tag* tag = item.associated<Tag>();
    if (!tag)
        return;
    // The count of removed entries tells whether the tag was ticked. If a tag was ticked under an
    // old name, a tap on its renamed row has the same id, so the old entry goes and nothing is
    // added.
    const auto removed = m_selected.removeIf([&](const Tag& chosen) { return sameTag(chosen, *tag); });
    if (removed == 0)
        m_selected.append(*tag);
}

bool TagListFilterPresenter::isSelected(const SelectableItem& item) const {
    const Tag* tag = item.associated<Tag>();
    // Has to use the same test as didSelect, or a row could look unticked while a tap on it
    // removes an entry.
    return tag && std::any_of(m_selected.cbegin(), m_selected.cend(),
                              [&](const Tag& chosen) { return sameTag(chosen, *tag); });
}

void TagListFilterPresenter::handOver() {
    if (auto target = delegate.lock())
        target->didSelectTags(m_selected);
}

} // namespace shelvara

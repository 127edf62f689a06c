/*
 * Edits one sort rule through the shared pick list. Attaching a view configures it and loads the
 * rows, and each row carries either a sort field or a direction as its associated value. The type
 * of that value decides which half of m_sort a tap changes and which half a tick is checked
 * against.
 */
#include "app/search/SortPresenter.h"
#include "app/search/WeakSorting.h"

#include "platform/core/Localized.h"

namespace shelvara {

namespace {

using platform::Localized;

// The value behind a direction row (a plain int would be ambiguous with other rows' values).
struct SortDirection {
    int order;
};

} // namespace

SortPresenter::SortPresenter(const std::optional<Sort>& sort, std::weak_ptr<Sorting> sortCoordinator)
    : m_sortCoordinator(std::make_shared<WeakSorting>(std::move(sortCoordinator))),
      m_sort(sort.value_or(Sort())) {}

// A row's id is just the number of its field or direction; didSelect and isSelected go by the
// associated value, so the ids need not differ between the two sections.
std::vector<SelectableItemSectionViewModel> SortPresenter::sections() {
    SelectableItemSectionViewModel fields;
    fields.section = SelectableItemSection::section1;
    for (SortType type : allSortTypes)
        fields.items.push_back(
            {QString::number(rawValue(type)), localizedString(type), std::nullopt, std::nullopt, type});
    SelectableItemSectionViewModel directions;
    directions.section = SelectableItemSection::section2;
    directions.items.push_back({QString::number(Sort::orderedAscending),
                                Localized::string(QStringLiteral("Ascending")), std::nullopt, std::nullopt,
                                SortDirection{Sort::orderedAscending}});
    directions.items.push_back({QString::number(Sort::orderedDescending),
                                Localized::string(QStringLiteral("Descending")), std::nullopt, std::nullopt,
                                SortDirection{Sort::orderedDescending}});
    return {fields, directions};
}

void SortPresenter::attach(const std::shared_ptr<SelectableListViewProtocol>& view) {
    m_view = view;
    // A null view is accepted: it clears m_view and skips the setup.
    if (view) {
        view->setTitle(Localized::string(QStringLiteral("SortTitle")));
        view->setSelectButtonHidden(true);
        view->setIsSearchable(false);
        // Two rows are still ticked at a time, one field and one direction: m_sort holds exactly
        // one of each, which is what makes the rows of a group exclude each other.
        view->setMultipleSelection(false);
        view->showDoneButton(Localized::string(QStringLiteral("Add")));
        view->reload(sections(), false);
    }
}

void SortPresenter::didSelect(const SelectableItem& item) {
    if (const SortType* type = item.associated<SortType>()) {
        if (*type != m_sort.type)
            m_sort.type = *type;
        return;
    }
    // With the rule at title, ascending, a tap on Descending carries no SortType, so it gets here
    // and changes the order while the field stays title.
    if (const SortDirection* direction = item.associated<SortDirection>())
        if (direction->order != m_sort.order)
            m_sort.order = direction->order;
}

bool SortPresenter::isSelected(const SelectableItem& item) const {
    if (const SortType* type = item.associated<SortType>())
        return *type == m_sort.type;
    if (const SortDirection* direction = item.associated<SortDirection>())
        return direction->order == m_sort.order;
    return false;
}

void SortPresenter::done() {
    // The rule goes out before the sheet is closed; if the delegate is gone the rule is dropped,
    // but the picker still closes.
    if (auto target = delegate.lock())
        target->didSelect(m_sort);
    m_sortCoordinator->dismissTopViewController();
}

void SortPresenter::dismiss() {
    m_sortCoordinator->dismissTopViewController();
}

} // namespace shelvara

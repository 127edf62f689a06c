/*
 * Edits a list of sort rules and redraws its rows after each change. m_sort is the real list, and
 * reload rebuilds m_items from it in the same order, so a row's position is also its rule's
 * position. Deleting and moving depend on that match, and done hands over m_sort.
 */
#include "app/search/AdvancedSortPresenter.h"
#include "app/search/WeakSorting.h"

#include "kit/model/CollectionHelpers.h"
#include "platform/core/Localized.h"

namespace shelvara {

using platform::Localized;

AdvancedSortPresenter::AdvancedSortPresenter(std::weak_ptr<Sorting> sortCoordinator, const QList<Sort>& sort)
    : m_sortCoordinator(std::make_shared<WeakSorting>(std::move(sortCoordinator))), m_sort(uniques(sort)) {}

GroupedItem AdvancedSortPresenter::item(const QList<Sort>& sort, qsizetype index) {
    const Sort& rule = sort.at(index);
    const QString text = rule.localizedString();
    // The first match is the rule's own position because the list has no duplicates: the rule at
    // index 1 gets priority 2.
    const qsizetype priority = sort.indexOf(rule) + 1;
    return {text,
            Localized::string(QStringLiteral("Priority")) + QLatin1Char(' ') + QString::number(priority),
            text};
}

void AdvancedSortPresenter::attach(const std::shared_ptr<GroupedAddListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setTitle(Localized::string(QStringLiteral("Advanced")));
        view->showSaveButton(true);
    }
    // Runs without a view too, so m_items is filled either way.
    reload(true);
}

void AdvancedSortPresenter::reload(bool animated) {
    m_items.clear();
    for (qsizetype index = 0; index < m_sort.size(); ++index)
        m_items.append(item(m_sort, index));
    if (auto view = m_view.lock())
        view->show(m_items, animated);
}

void AdvancedSortPresenter::add() {
    // The picker reports back to didSelect, which needs this presenter to be owned by a
    // shared_ptr.
    m_sortCoordinator->showSortPicker(std::nullopt, shared_from_this());
}

void AdvancedSortPresenter::didSelect(const Sort& sort) {
    // Keeps the rules unique, on which the priority numbers rely.
    if (m_sort.contains(sort))
        return;
    m_sort.append(sort);
    reload(true);
}

void AdvancedSortPresenter::deleteItem(const GroupedItem& item) {
    // A row no longer in the list gives -1 and is ignored.
    const qsizetype index = m_items.indexOf(item);
    if (index < 0)
        return;
    m_sort.removeAt(index);
    reload(true);
}

void AdvancedSortPresenter::move(const GroupedItem& item, int to) {
    const qsizetype index = m_items.indexOf(item);
    if (index < 0)
        return;
    // The qualifier is needed because the member function move hides the free one.
    shelvara::move(m_sort, m_sort.at(index), qsizetype(to));
    reload(false);
}

void AdvancedSortPresenter::done() {
    // The rules are handed over before the flow finishes, even when the list is empty.
    if (auto target = delegate.lock())
        target->didApply(m_sort);
    m_sortCoordinator->finish();
}

} // namespace shelvara

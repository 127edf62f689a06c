/*
 * Keeps a list of positions into the values on offer and turns them into rows for the pick list.
 * Attaching, searching and cancelling each rebuild the positions first and then send one section
 * of rows to the view. Because positions are kept and not values, a shown row can be traced to its
 * value while a search hides others.
 */
#include "app/search/FilterChoiceListPresenter.h"
#include "app/search/WeakFiltering.h"

#include "kit/model/TextHelpers.h"
#include "platform/core/Localized.h"

namespace shelvara {

FilterChoiceListPresenter::FilterChoiceListPresenter(std::weak_ptr<Filtering> filteringCoordinator,
                                                     Settings settings)
    : m_filteringCoordinator(std::make_shared<WeakFiltering>(std::move(filteringCoordinator))),
      m_settings(settings) {}

std::optional<std::vector<KeyAction>> FilterChoiceListPresenter::keyActions() const {
    if (!m_settings.searchCommand)
        return std::nullopt;
    return std::vector<KeyAction>{KeyAction::search};
}

void FilterChoiceListPresenter::attach(const std::shared_ptr<SelectableListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setTitle(platform::Localized::string(QLatin1String(m_settings.titleKey)));
        view->setSelectButtonHidden(true);
        // Tests whether the setting is present, not what it says: a present false still reaches
        // the view.
        if (m_settings.searchEnabled)
            view->setIsSearchable(*m_settings.searchEnabled);
        view->setMultipleSelection(m_settings.multipleSelection);
    }
    showAll();
    reloadItems();
}

void FilterChoiceListPresenter::showAll() {
    m_shown.clear();
    for (qsizetype index = 0; index < offeredCount(); ++index)
        m_shown.append(index);
}

void FilterChoiceListPresenter::reloadItems() {
    auto view = m_view.lock();
    if (!view)
        return;
    SelectableItemSectionViewModel section;
    section.section = SelectableItemSection::section1;
    section.items.reserve(size_t(m_shown.size()));
    for (qsizetype index : m_shown)
        section.items.push_back(row(index));
    view->reload({section}, false);
}

void FilterChoiceListPresenter::search(const QString& text) {
    // Text and keys are both lower-cased and matched anywhere, so 'SCI' finds 'Science'.
    m_search = TextHelpers::lowercased(text);
    if (m_search->isEmpty()) {
        showAll();
    } else {
        m_shown.clear();
        for (qsizetype index = 0; index < offeredCount(); ++index)
            if (TextHelpers::lowercased(searchKey(index)).contains(*m_search))
                m_shown.append(index);
    }
    reloadItems();
}

void FilterChoiceListPresenter::cancelSearch() {
    showAll();
    reloadItems();
    m_search = QString();
}

void FilterChoiceListPresenter::done() {
    // The choice is handed over before going back; viewWillDisappear hands it over too, so
    // handOver must bear being called twice.
    handOver();
    m_filteringCoordinator->back();
}

} // namespace shelvara

#include "app/search/SelectLanguagePresenter.h"

#include "kit/model/TextHelpers.h"
#include "platform/core/Localized.h"

namespace shelvara {

SelectLanguagePresenter::SelectLanguagePresenter(std::weak_ptr<Searching> searchCoordinator,
                                                 LanguageList languages)
    : m_searchCoordinator(std::move(searchCoordinator)), m_languages(std::move(languages)),
      m_filtered(m_languages.all()) {}

void SelectLanguagePresenter::attach(const std::shared_ptr<SelectableListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setTitle(platform::Localized::string(QStringLiteral("Language")));
        view->setSelectButtonHidden(true);
        view->setIsSearchable(true);
        view->setMultipleSelection(false);
        view->showCloseButton(true);
    }
    m_filtered = m_languages.all();
    reloadItems();
}

void SelectLanguagePresenter::reloadItems() {
    if (auto view = m_view.lock())
        view->reload({m_languages.section(m_filtered)}, false);
}

void SelectLanguagePresenter::search(const QString& text) {
    m_search = TextHelpers::lowercased(text);
    m_filtered = m_languages.matching(*m_search);
    reloadItems();
}

void SelectLanguagePresenter::cancelSearch() {
    m_filtered = m_languages.all();
    reloadItems();
    m_search = QString();
}

void SelectLanguagePresenter::didSelect(const SelectableItem& item) {
    const Language* language = item.associated<Language>();
    if (!language)
        return;
    if (auto target = delegate.lock())
        target->didSelectLanguage(*language);
    dismissDidTap();
}

void SelectLanguagePresenter::dismissDidTap() {
    if (auto coordinator = m_searchCoordinator.lock())
        coordinator->dismissPresented();
}

} // namespace shelvara

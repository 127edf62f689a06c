#include "app/search/SelectLanguagePresenter.h"

namespace shelvara {

SelectLanguagePresenter::SelectLanguagePresenter(std::weak_ptr<Searching> searchCoordinator,
                                                 LanguageList languages)
    : LanguagePickerPresenter(std::move(languages)), m_searchCoordinator(std::move(searchCoordinator)) {}

void SelectLanguagePresenter::handOn(const Language& language) {
    if (auto target = delegate.lock())
        target->didSelectLanguage(language);
}

void SelectLanguagePresenter::close() {
    if (auto coordinator = m_searchCoordinator.lock())
        coordinator->dismissPresented();
}

} // namespace shelvara

#include "app/insert/SelectBookLanguagePresenter.h"

namespace shelvara {

SelectBookLanguagePresenter::SelectBookLanguagePresenter(std::weak_ptr<Inserting> coordinator,
                                                         LanguageList languages)
    : LanguagePickerPresenter(std::move(languages)), m_coordinator(std::move(coordinator)) {}

void SelectBookLanguagePresenter::handOn(const Language& language) {
    if (auto target = delegate.lock())
        target->didSelectLanguage(language);
}

void SelectBookLanguagePresenter::close() {
    if (auto coordinator = m_coordinator.lock())
        coordinator->dismissPresented();
}

} // namespace shelvara

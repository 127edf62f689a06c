/*
 * Hands a picked language to the form behind the delegate, and turns the picker's close into a
 * request to the search flow to dismiss its last sheet.
 */
#include "app/search/SelectLanguagePresenter.h"
#include "app/search/WeakSearching.h"

namespace shelvara {

SelectLanguagePresenter::SelectLanguagePresenter(std::weak_ptr<Searching> searchCoordinator,
                                                 LanguageList languages)
    : LanguagePickerPresenter(std::move(languages)),
      m_searchCoordinator(std::make_shared<WeakSearching>(std::move(searchCoordinator))) {}

void SelectLanguagePresenter::handOn(const Language& language) {
    // The delegate is weak, so a language picked after the form is gone is dropped.
    if (auto target = delegate.lock())
        target->didSelectLanguage(language);
}

void SelectLanguagePresenter::close() {
    m_searchCoordinator->dismissPresented();
}

} // namespace shelvara

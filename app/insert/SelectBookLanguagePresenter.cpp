/*
 * Passes a picked language to a weakly held delegate and closes the picker through the
 * coordinator, wrapped in WeakInserting so that the pointer held here is not null.
 */
#include "app/insert/SelectBookLanguagePresenter.h"
#include "app/insert/WeakInserting.h"

namespace shelvara {

SelectBookLanguagePresenter::SelectBookLanguagePresenter(std::weak_ptr<Inserting> coordinator,
                                                         LanguageList languages)
    : LanguagePickerPresenter(std::move(languages)),
      m_coordinator(std::make_shared<WeakInserting>(std::move(coordinator))) {}

// Without a living delegate the choice is dropped.
void SelectBookLanguagePresenter::handOn(const Language& language) {
    if (auto target = delegate.lock())
        target->didSelectLanguage(language);
}

void SelectBookLanguagePresenter::close() {
    m_coordinator->dismissPresented();
}

} // namespace shelvara

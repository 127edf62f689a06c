/*
 * Drives the pick list from a LanguageList: m_filtered holds the languages on show, and attaching,
 * searching and cancelling each set it and then push it to the view through reloadItems. The view
 * is held weakly, so once it is gone a reload does nothing.
 */
#include "app/shell/controls/LanguagePickerPresenter.h"

#include "kit/model/TextHelpers.h"
#include "platform/core/Localized.h"

namespace shelvara {

// m_filtered reads m_languages, which works because m_languages is declared first in the class and
// so is initialised first.
LanguagePickerPresenter::LanguagePickerPresenter(LanguageList languages)
    : m_languages(std::move(languages)), m_filtered(m_languages.all()) {}

void LanguagePickerPresenter::attach(const std::shared_ptr<SelectableListViewProtocol>& view) {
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

void LanguagePickerPresenter::reloadItems() {
    if (auto view = m_view.lock())
        view->reload({m_languages.section(m_filtered)}, false);
}

void LanguagePickerPresenter::search(const QString& text) {
    m_search = TextHelpers::lowercased(text);
    m_filtered = m_languages.matching(*m_search);
    reloadItems();
}

void LanguagePickerPresenter::cancelSearch() {
    m_filtered = m_languages.all();
    reloadItems();
    m_search = QString();
}

void LanguagePickerPresenter::didSelect(const SelectableItem& item) {
    const Language* language = item.associated<Language>();
    if (!language)
        return;
    // The choice is handed on before closing, while the picker is still open.
    handOn(*language);
    close();
}

} // namespace shelvara

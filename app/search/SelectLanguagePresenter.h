#pragma once
// The language picker of the advanced search: a tapped language goes to the form and closes the picker;
// Close leaves without a choice.

#include "app/search/Searching.h"
#include "app/search/SelectLanguagePresenterDelegate.h"
#include "app/shell/controls/LanguagePickerPresenter.h"

#include <memory>

namespace shelvara {

class SelectLanguagePresenter : public LanguagePickerPresenter {
public:
    // The flow is held weakly; the list is made in the current locale.
    explicit SelectLanguagePresenter(std::weak_ptr<Searching> searchCoordinator,
                                     LanguageList languages = LanguageList());

    std::weak_ptr<SelectLanguagePresenterDelegate> delegate;

protected:
    void handOn(const Language& language) override;
    void close() override;

private:
    std::shared_ptr<Searching> m_searchCoordinator;
};

} // namespace shelvara

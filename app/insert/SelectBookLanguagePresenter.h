#pragma once
// The book form's language picker: a tapped language goes to the form and closes the picker; Close
// leaves without a choice. The book's current language is not ticked.

#include "app/insert/Inserting.h"
#include "app/insert/SelectBookLanguagePresenterDelegate.h"
#include "app/shell/controls/LanguagePickerPresenter.h"

#include <memory>

namespace shelvara {

class SelectBookLanguagePresenter : public LanguagePickerPresenter {
public:
    // The flow is held weakly; the list is made in the current locale.
    explicit SelectBookLanguagePresenter(std::weak_ptr<Inserting> coordinator,
                                         LanguageList languages = LanguageList());

    std::weak_ptr<SelectBookLanguagePresenterDelegate> delegate;

protected:
    void handOn(const Language& language) override;
    void close() override;

private:
    std::shared_ptr<Inserting> m_coordinator;
};

} // namespace shelvara

#pragma once
// What the screens of the online search ask of their flow: the details of a found book, the advanced search
// form, the language picker over that form, closing the sheet shown last, and ending the whole flow.

#include "app/search/AdvancedSearch.h"
#include "kit/model/Book.h"

#include <memory>
#include <optional>

namespace shelvara {

class AdvancedSearchPresenterDelegate;
class SelectLanguagePresenterDelegate;

class Searching {
public:
    virtual ~Searching() = default;
    virtual void showDetail(const Book& book) = 0;
    // The form, filled with the last query when there is one; the delegate is held weakly.
    virtual void showAdvancedSearch(const std::optional<AdvancedSearch>& search,
                                    const std::shared_ptr<AdvancedSearchPresenterDelegate>& delegate) = 0;
    // Over the advanced search form; nothing when no form is shown. The delegate is held weakly.
    virtual void showLanguageSelection(const std::shared_ptr<SelectLanguagePresenterDelegate>& delegate) = 0;
    // Closes the sheet this flow presented last; nothing when there is none.
    virtual void dismissPresented() = 0;
    // The reader leaves the online search.
    virtual void finish() = 0;
};

} // namespace shelvara

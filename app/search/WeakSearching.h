/*
 * Stands in for the search flow inside a presenter: SelectLanguagePresenter owns this object
 * through a shared_ptr, while the coordinator behind it is held only weakly. Each override names
 * the Searching method to call and passes its arguments to forward.
 */
#pragma once
// The Searching role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/search/Searching.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakSearching : public WeakRole<Searching> {
public:
    using WeakRole::WeakRole;

    void showDetail(const Book& book) override { forward(&Searching::showDetail, book); }
    void showAdvancedSearch(const std::optional<AdvancedSearch>& search,
                            const std::shared_ptr<AdvancedSearchPresenterDelegate>& delegate) override {
        // An absent query is passed on as absent, which leaves the choice of an unfilled form to
        // the flow.
        forward(&Searching::showAdvancedSearch, search, delegate);
    }
    void showLanguageSelection(const std::shared_ptr<SelectLanguagePresenterDelegate>& delegate) override {
        forward(&Searching::showLanguageSelection, delegate);
    }
    void dismissPresented() override { forward(&Searching::dismissPresented); }
    void finish() override { forward(&Searching::finish); }
};

} // namespace shelvara

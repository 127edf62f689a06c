#pragma once
// The logic of the advanced search form: fills the form with the previous query, keeps the language chosen
// in the language picker, and hands a query with something in it to the results presenter before closing
// the form. An empty query gives error feedback only.

#include "app/search/AdvancedSearchPresenterDelegate.h"
#include "app/search/AdvancedSearchPresenterProtocol.h"
#include "app/search/AdvancedSearchViewProtocol.h"
#include "app/search/Searching.h"
#include "app/search/SelectLanguagePresenterDelegate.h"
#include "kit/services/FeedbackService.h"

#include <memory>
#include <optional>

namespace shelvara {

class AdvancedSearchPresenter : public AdvancedSearchPresenterProtocol,
                                public SelectLanguagePresenterDelegate,
                                public std::enable_shared_from_this<AdvancedSearchPresenter> {
public:
    // The flow and the delegate are held weakly; the language starts as the query's.
    AdvancedSearchPresenter(std::weak_ptr<Searching> searchCoordinator,
                            std::shared_ptr<FeedbackService> feedbackService,
                            std::optional<AdvancedSearch> search,
                            std::weak_ptr<AdvancedSearchPresenterDelegate> delegate);

    const std::optional<Language>& language() const { return m_language; }

    // AdvancedSearchPresenterProtocol
    void attach(const std::shared_ptr<AdvancedSearchViewProtocol>& view) override;
    void search(const std::optional<QString>& title, const std::optional<QString>& author) override;
    void languageDidTap() override;
    void dismiss() override;
    void detachView() override { m_view.reset(); }

    // SelectLanguagePresenterDelegate
    void didSelectLanguage(const Language& language) override;

private:
    std::weak_ptr<AdvancedSearchViewProtocol> m_view;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<Searching> m_searchCoordinator;
    std::optional<AdvancedSearch> m_search;
    std::optional<Language> m_language;
    std::weak_ptr<AdvancedSearchPresenterDelegate> m_delegate;
};

} // namespace shelvara

/*
 * Keeps the state behind a search form and decides whether a query may start. The constructor
 * takes the earlier query, attach copies it into the form, and a language picked later replaces
 * only m_language. search combines that language with the texts passed in, tells the delegate and
 * then closes the form.
 */
#include "app/search/AdvancedSearchPresenter.h"
#include "app/search/WeakSearching.h"

namespace shelvara {

// Why an advanced search did not start.
enum class AdvancedSearchError { emptySearch };

AdvancedSearchPresenter::AdvancedSearchPresenter(std::weak_ptr<Searching> searchCoordinator,
                                                 std::shared_ptr<FeedbackService> feedbackService,
                                                 std::optional<AdvancedSearch> search,
                                                 std::weak_ptr<AdvancedSearchPresenterDelegate> delegate)
    : m_feedbackService(std::move(feedbackService)),
      m_searchCoordinator(std::make_shared<WeakSearching>(std::move(searchCoordinator))),
      m_search(std::move(search)), m_language(m_search ? m_search->language : std::nullopt),
      m_delegate(std::move(delegate)) {}

void AdvancedSearchPresenter::attach(const std::shared_ptr<AdvancedSearchViewProtocol>& view) {
    m_view = view;
    if (!view || !m_search)
        return;
    view->showTitle(m_search->title);
    view->showAuthor(m_search->author);
    view->showLanguage(m_search->language ? std::optional<QString>(m_search->language->localizedString())
                                          : std::nullopt);
}

void AdvancedSearchPresenter::search(const std::optional<QString>& title,
                                     const std::optional<QString>& author) {
    // An absent text and an empty one count the same here, so a language alone is enough to
    // search.
    const bool noTitle = !title || title->isEmpty();
    const bool noAuthor = !author || author->isEmpty();
    if (noTitle && noAuthor && !m_language) {
        if (m_feedbackService)
            m_feedbackService->feedback(platform::fail(AdvancedSearchError::emptySearch));
        return;
    }
    const AdvancedSearch query{title, author, m_language};
    // The query is handed over before the form closes; if the delegate is gone, the form still
    // closes.
    if (auto delegate = m_delegate.lock())
        delegate->search(query);
    m_searchCoordinator->dismissPresented();
}

void AdvancedSearchPresenter::languageDidTap() {
    // shared_from_this needs this presenter to be owned by a shared_ptr; the choice comes back
    // through didSelectLanguage.
    m_searchCoordinator->showLanguageSelection(shared_from_this());
}

void AdvancedSearchPresenter::dismiss() {
    m_searchCoordinator->dismissPresented();
}

void AdvancedSearchPresenter::didSelectLanguage(const Language& language) {
    // Stored even when the form is gone, since search reads the language from here and not from
    // the field.
    m_language = language;
    if (auto view = m_view.lock())
        view->showLanguage(language.localizedString());
}

} // namespace shelvara

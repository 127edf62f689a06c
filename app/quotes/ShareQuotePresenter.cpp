/*
 * Keeps its own copy of the quote, shows it as soon as a view attaches, and returns the picture
 * that view rendered as a share sheet. The view is held weakly, so sharing after detaching does
 * nothing.
 */
#include "app/quotes/ShareQuotePresenter.h"
#include "app/quotes/WeakQuoting.h"

namespace shelvara {

ShareQuotePresenter::ShareQuotePresenter(std::weak_ptr<Quoting> coordinator, Quote quote)
    : m_coordinator(std::make_shared<WeakQuoting>(std::move(coordinator))), m_quote(std::move(quote)) {}

void ShareQuotePresenter::attach(const std::shared_ptr<ShareQuoteViewProtocol>& view) {
    m_view = view;
    if (view)
        view->showQuote(m_quote);
}

void ShareQuotePresenter::detachView() {
    m_view.reset();
}

void ShareQuotePresenter::share(const QImage& image) {
    if (image.isNull())
        return;
    if (auto view = m_view.lock())
        view->showShareSheet(image);
}

} // namespace shelvara

#pragma once
// The logic of the quote card: it shows the quote it was given (the editor's current text, unsaved and
// untrimmed) and offers the card the screen rendered as the only item of the share sheet. Nothing is stored.

#include "app/quotes/Quoting.h"
#include "app/quotes/ShareQuotePresenterProtocol.h"
#include "app/quotes/ShareQuoteViewProtocol.h"
#include "kit/model/Quote.h"

#include <memory>

namespace shelvara {

class ShareQuotePresenter : public ShareQuotePresenterProtocol {
public:
    ShareQuotePresenter(std::weak_ptr<Quoting> coordinator, Quote quote);

    const Quote& quote() const { return m_quote; }

    void attach(const std::shared_ptr<ShareQuoteViewProtocol>& view) override;
    void detachView() override;
    void share(const QImage& image) override;

private:
    std::weak_ptr<ShareQuoteViewProtocol> m_view;
    std::shared_ptr<Quoting> m_coordinator;
    Quote m_quote;
};

} // namespace shelvara

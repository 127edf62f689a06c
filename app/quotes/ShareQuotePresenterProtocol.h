#pragma once
// What the quote card screen asks of its presenter: attaching and detaching, and sharing the rendered card.

#include <QImage>
#include <memory>

namespace shelvara {

class ShareQuoteViewProtocol;

class ShareQuotePresenterProtocol {
public:
    virtual ~ShareQuotePresenterProtocol() = default;
    virtual void attach(const std::shared_ptr<ShareQuoteViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void share(const QImage& image) = 0;
};

} // namespace shelvara

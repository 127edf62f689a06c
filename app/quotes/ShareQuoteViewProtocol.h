#pragma once
// What the quote card's presenter tells its screen: the quote to show on the card, and the share sheet
// offering the rendered card (one image, no text).

#include "app/shell/flow/MainViewProtocol.h"
#include "kit/model/Quote.h"

#include <QImage>

namespace shelvara {

class ShareQuoteViewProtocol : public MainViewProtocol {
public:
    // The quote's text, and the title of its book (nothing without a book or a title).
    virtual void showQuote(const Quote& quote) = 0;
    virtual void showShareSheet(const QImage& image) = 0;
};

} // namespace shelvara

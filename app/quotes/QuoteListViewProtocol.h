#pragma once
// What the quote list presenter tells its screen: the sections to show (an empty list shows the empty
// state) and the picture and text of that empty state.

#include "app/quotes/QuoteSectionViewModel.h"
#include "app/shell/flow/MainViewProtocol.h"

#include <QImage>
#include <QList>
#include <optional>

namespace shelvara {

class QuoteListViewProtocol : public MainViewProtocol {
public:
    virtual void reloadQuotes(const QList<QuoteSectionViewModel>& sections) = 0;
    virtual void setPlaceholder(const std::optional<QImage>& image, const std::optional<QString>& message) = 0;
};

} // namespace shelvara

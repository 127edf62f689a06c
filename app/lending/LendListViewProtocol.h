#pragma once
// What the lending list presenter tells its screen: the contacts to show (an empty list shows the empty
// state) and the picture and text of that empty state.

#include "app/shell/flow/MainViewProtocol.h"
#include "kit/model/Contact.h"

#include <QImage>
#include <QList>
#include <optional>

namespace shelvara {

class LendListViewProtocol : public MainViewProtocol {
public:
    virtual void reload(const QList<Contact>& contacts, bool animated) = 0;
    virtual void setPlaceholder(const std::optional<QImage>& image, const QString& message) = 0;
};

} // namespace shelvara

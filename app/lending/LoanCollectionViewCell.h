#pragma once
// The card of one contact in the lending list: a rounded tile with a light shadow holding the contact's
// full name (plain text, elided) and, at the right, a badge with the number of books lent to the contact,
// left out when there is none. One renderer draws every card.

#include "kit/model/Contact.h"
#include "platform/ui/CellRenderer.h"

#include <QFont>

namespace shelvara {

class LoanCollectionViewCell : public platform::CellRenderer<Contact> {
public:
    static constexpr int height = 64;
    static constexpr int cornerRadius = 16;

    // The badge's rectangle inside a card of the given rectangle; empty for a count below 1.
    static QRectF badgeRect(const QRectF& card, qint64 count);
    static QFont textFont();
    static QFont badgeFont();

    void paint(QPainter& painter, const platform::CellContext& cell, const Contact& item) const override;
    int heightForWidth(int width, const Contact& item) const override;
    QString accessibleText(const Contact& item) const override;
};

} // namespace shelvara

#pragma once
// A titled card of the details screen with one selectable plain text under its title: the description,
// the publisher, the ISBN.

#include "app/details/DetailsSectionPanel.h"

#include <optional>

namespace shelvara {

class DetailsTextPanel : public DetailsSectionPanel {
    Q_OBJECT
public:
    explicit DetailsTextPanel(const QString& title, QWidget* parent = nullptr);

    QLabel* textView() const { return m_textView; }

    // Shows the value; an absent or empty one hides the card.
    void setValue(const std::optional<QString>& value);
    // Shows the text, and the card as told.
    void setText(const QString& text, bool shown);

private:
    QLabel* m_textView;
};

} // namespace shelvara

#pragma once
// The loan card of the details screen: its title with a button to lend the book (a plus) or to take it
// back (a minus), and under it whom it is lent to and since when.

#include "app/details/DetailsSectionPanel.h"

#include <optional>

class QToolButton;

namespace shelvara {

class DetailsLoanPanel : public DetailsSectionPanel {
    Q_OBJECT
public:
    explicit DetailsLoanPanel(QWidget* parent = nullptr);

    QLabel* lendLabel() const { return m_lendLabel; }
    QToolButton* lendButton() const { return m_lendButton; }

    // The loan as text; none shows the book as not lent.
    void setLoan(const std::optional<QString>& loan);

private:
    QLabel* m_lendLabel;
    QToolButton* m_lendButton;
};

} // namespace shelvara

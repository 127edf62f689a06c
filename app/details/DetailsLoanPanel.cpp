/*
 * Puts a title and a lend button in one line with the loan text below, and switches both between
 * the lent and the not-lent look in setLoan(). Clicks are not handled here; the button is reached
 * through its accessor.
 */
#include "app/details/DetailsLoanPanel.h"

#include "app/details/DetailsStateButtons.h"
#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace shelvara {

DetailsLoanPanel::DetailsLoanPanel(QWidget* parent) : DetailsSectionPanel(QString(), parent) {
    // The button stands as far from the edge as the quotes' add button; the text keeps the usual inset.
    content()->setContentsMargins(16, 14, 8, 16);
    auto* header = new QHBoxLayout;
    header->addWidget(sectionTitle(text("LoanedBook"), this), 1);
    m_lendButton = new QToolButton(this);
    m_lendButton->setAutoRaise(true);
    m_lendButton->setIconSize(QSize(24, 24));
    m_lendButton->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_lendButton);
    content()->addLayout(header);
    m_lendLabel = plainLabel(this, ScaledFont::system(16));
    // The 8 here and the card's right margin of 8 make 16, the same as on the left.
    m_lendLabel->setContentsMargins(0, 0, 8, 0);
    content()->addWidget(m_lendLabel);
    // Needs the button and the label to exist already, as it changes both.
    setLoan(std::nullopt);
}

void DetailsLoanPanel::setLoan(const std::optional<QString>& loan) {
    // Only an absent value means not lent; an empty string still gives the minus button.
    if (loan) {
        m_lendLabel->setText(*loan);
        m_lendLabel->show();
        m_lendButton->setIcon(
            Icons::icon(QStringLiteral("minus.circle.fill"), DetailsStateButtons::wishlistColour()));
        m_lendButton->setToolTip(text("ReturnBook"));
    } else {
        m_lendLabel->clear();
        m_lendLabel->hide();
        m_lendButton->setIcon(Icons::icon(QStringLiteral("plus.circle.fill"), Colors::defaultTintColor()));
        m_lendButton->setToolTip(text("LendBook"));
    }
}

} // namespace shelvara

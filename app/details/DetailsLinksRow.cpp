/*
 * Lays out three link buttons, hidden at first, and gives them their titles; showing them and
 * handling clicks is left to whoever fetches them through the accessors.
 */
#include "app/details/DetailsLinksRow.h"

#include "app/details/DetailsSectionPanel.h"
#include "app/shell/controls/LinkButton.h"

#include <QHBoxLayout>

namespace shelvara {

DetailsLinksRow::DetailsLinksRow(QWidget* parent)
    : QWidget(parent), m_googleBookButton(new LinkButton(this)), m_goodreadsButton(new LinkButton(this)),
      m_amazonButton(new LinkButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Equal stretches before and after the buttons keep the visible ones centred, however many are
    // shown.
    layout->addStretch(1);
    for (LinkButton* button : {m_googleBookButton, m_goodreadsButton, m_amazonButton}) {
        layout->addWidget(button);
        button->hide();
    }
    layout->addStretch(1);
    m_googleBookButton->setTitle(DetailsSectionPanel::text("GoogleBook"));
    m_goodreadsButton->setTitle(DetailsSectionPanel::text("Goodreads"));
    m_amazonButton->setTitle(DetailsSectionPanel::text("Amazon"));
}

} // namespace shelvara

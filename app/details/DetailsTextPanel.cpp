/*
 * Puts one selectable label in a titled card that starts hidden and stays so until setValue() or
 * setText() shows it.
 */
#include "app/details/DetailsTextPanel.h"

#include "app/shell/controls/ScaledFont.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shelvara {

DetailsTextPanel::DetailsTextPanel(const QString& title, QWidget* parent)
    : DetailsSectionPanel(title, parent), m_textView(plainLabel(this, ScaledFont::system(16))) {
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content()->addWidget(m_textView);
    hide();
}

void DetailsTextPanel::setValue(const std::optional<QString>& value) {
    // The label is cleared even when the card hides, so no old value stays in it.
    setText(value.value_or(QString()), value && !value->isEmpty());
}

void DetailsTextPanel::setText(const QString& text, bool shown) {
    m_textView->setText(text);
    setVisible(shown);
}

} // namespace shelvara

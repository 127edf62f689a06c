/*
 * Sets up the rounded, shadowed card with its content layout, and offers static helpers that give
 * the screen's panels the same labels and localized text.
 */
#include "app/details/DetailsSectionPanel.h"

#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/ViewHelpers.h"
#include "platform/core/Localized.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shelvara {

DetailsSectionPanel::DetailsSectionPanel(const QString& title, QWidget* parent)
    : RoundedPanel(16, false, parent), m_content(new QVBoxLayout(this)) {
    ViewHelpers::addCardShadow(this, 16);
    m_content->setContentsMargins(16, 14, 16, 16);
    m_content->setSpacing(8);
    // The title goes in first, so whatever the owner adds to content() later stands below it.
    if (!title.isEmpty())
        m_content->addWidget(sectionTitle(title, this));
}

QLabel* DetailsSectionPanel::plainLabel(QWidget* parent, const QFont& font, bool wrap) {
    auto* label = new QLabel(parent);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setFont(font);
    return label;
}

QLabel* DetailsSectionPanel::sectionTitle(const QString& title, QWidget* parent) {
    QLabel* label = plainLabel(parent, ScaledFont::system(19, QFont::DemiBold));
    label->setText(title);
    return label;
}

QString DetailsSectionPanel::text(const char* key) {
    return platform::Localized::string(QString::fromLatin1(key));
}

} // namespace shelvara

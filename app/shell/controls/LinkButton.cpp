/*
 * Styles a push button as a link: the constructor sets the headline font, and setTitle adds the
 * underline to the current font and puts the tint into the palette.
 */
#include "app/shell/controls/LinkButton.h"

#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Colors.h"

namespace shelvara {

LinkButton::LinkButton(QWidget* parent) : QPushButton(parent), m_tint(Colors::defaultTintColor()) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    applyStyle();
}

void LinkButton::applyStyle() {
    QFont font = ScaledFont::preferred(ScaledFont::TextStyle::headline);
    setFont(font);
}

void LinkButton::setTitle(const std::optional<QString>& title) {
    if (!title || !m_tint.isValid())
        return;
    QFont font = this->font();
    font.setUnderline(true);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, m_tint);
    setPalette(palette);
    m_titleColor = m_tint;
    // A button takes a single & as the mark of a shortcut key, so it is doubled to be shown: "Q&A"
    // is set as "Q&&A".
    QString text = *title;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    setText(text);
}

} // namespace shelvara

#pragma once
// A button whose title is drawn underlined in the tint colour, like a link. Setting no title leaves the
// button as it is; a later tint change does not restyle a title already set.

#include <QColor>
#include <QPushButton>
#include <optional>

namespace shelvara {

class LinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(QWidget* parent = nullptr);

    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& color) { m_tint = color; }
    void setTitle(const std::optional<QString>& title);
    // The colour the current title was styled with.
    QColor titleColor() const { return m_titleColor; }
    void applyStyle();

private:
    QColor m_tint;
    QColor m_titleColor;
};

} // namespace shelvara

#pragma once
// A panel of a screen (the book details, the quote editor): a rounded rectangle in the base colour of the
// palette (or a colour of its own), with all four or only the top corners rounded. Its content is laid out
// by its owner.

#include <QColor>
#include <QWidget>
#include <optional>

namespace shelvara {

class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(double cornerRadius = 16, bool topCornersOnly = false, QWidget* parent = nullptr);

    double cornerRadius() const { return m_cornerRadius; }
    bool topCornersOnly() const { return m_topCornersOnly; }
    void setFillColor(const std::optional<QColor>& color);
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cornerRadius;
    bool m_topCornersOnly;
    std::optional<QColor> m_fill;
};

} // namespace shelvara

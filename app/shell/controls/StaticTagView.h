#pragma once
// A chip that shows one title (plain text) in a capsule with a coloured border and nothing to tap: the
// tags of a book in the list cells. The chip is always a capsule: its corner radius follows half its
// height at every layout.

#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;

namespace shelvara {

class StaticTagView : public QWidget {
    Q_OBJECT
public:
    explicit StaticTagView(QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    std::optional<QString> text() const;
    // Absent hides the label; any text, even an empty one, shows it.
    void setText(const std::optional<QString>& text);
    // The label's text colour and the border's colour.
    QColor primaryColor() const;
    void setPrimaryColor(const QColor& color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& color);
    QColor borderColor() const { return m_borderColor; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_label = nullptr;
    std::optional<QString> m_text;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    QColor m_background;
    QColor m_borderColor;
};

} // namespace shelvara

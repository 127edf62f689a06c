#pragma once
// The quote card that is shared as a picture: the quote's text on a card with rounded corners, white with
// black text in the light style and black with white text in the dark style, marked by a rounded bar in
// the tint colour, with the application's icon and the title of the quote's book at its foot (the same in
// both styles). Texts are plain. The card grows in height with its text.

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

namespace shelvara {

class QuoteCardView : public QWidget {
    Q_OBJECT
public:
    enum class Style { light, dark };

    explicit QuoteCardView(QWidget* parent = nullptr);

    QString quoteText() const { return m_quoteText; }
    void setQuoteText(const QString& text);
    // Nothing is shown for a book without a title.
    std::optional<QString> bookTitle() const { return m_bookTitle; }
    void setBookTitle(const std::optional<QString>& title);
    Style style() const { return m_style; }
    void setStyle(Style style);

    QColor backgroundColor() const;
    QColor quoteTextColor() const;
    // A shared picture is sharp on any screen: at least two pixels a point.
    static constexpr qreal minimumRenderScale = 2;
    // The pixels a point of the shared picture has: the widget's device pixel ratio, at least the minimum.
    qreal renderScale() const;
    // The card as it shows, at the render scale, with clear corners.
    QImage renderedImage() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintCard(QPainter& painter, const QRectF& rect) const;

    QString m_quoteText;
    std::optional<QString> m_bookTitle;
    Style m_style = Style::light;
};

} // namespace shelvara

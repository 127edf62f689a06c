#pragma once
// One bubble of the tag cloud: a button showing a short title (plain text) on a coloured, optionally
// rounded and bordered background, with colours for the normal, highlighted and selected states, paddings
// around the title, an optional close button at its trailing end and a long-press hook.

#include "app/shell/controls/LineBreakMode.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <functional>
#include <optional>

class QTimer;

namespace shelvara {

class CloseButton;

class TagView : public QAbstractButton {
    Q_OBJECT
public:
    explicit TagView(const QString& title, QWidget* parent = nullptr);

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    // The bubble clips its content to its rounded outline exactly when the radius is above 0.
    bool clipsToBounds() const { return m_cornerRadius > 0; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    std::optional<QColor> borderColor() const { return m_borderColor; }
    void setBorderColor(const std::optional<QColor>& color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    QColor selectedTextColor() const { return m_selectedTextColor; }
    void setSelectedTextColor(const QColor& color);
    LineBreakMode titleLineBreakMode() const { return m_lineBreakMode; }
    void setTitleLineBreakMode(LineBreakMode mode);
    double paddingY() const { return m_paddingY; }
    void setPaddingY(double padding);
    double paddingX() const { return m_paddingX; }
    void setPaddingX(double padding);
    QColor tagBackgroundColor() const { return m_tagBackgroundColor; }
    void setTagBackgroundColor(const QColor& color);
    std::optional<QColor> highlightedBackgroundColor() const { return m_highlightedBackgroundColor; }
    void setHighlightedBackgroundColor(const std::optional<QColor>& color);
    std::optional<QColor> selectedBorderColor() const { return m_selectedBorderColor; }
    void setSelectedBorderColor(const std::optional<QColor>& color);
    std::optional<QColor> selectedBackgroundColor() const { return m_selectedBackgroundColor; }
    void setSelectedBackgroundColor(const std::optional<QColor>& color);
    QFont textFont() const { return m_textFont; }
    void setTextFont(const QFont& font);
    bool enableRemoveButton() const { return m_enableRemoveButton; }
    void setEnableRemoveButton(bool enable);
    double removeButtonIconSize() const { return m_removeButtonIconSize; }
    void setRemoveButtonIconSize(double size);
    QColor removeIconLineColor() const { return m_removeIconLineColor; }
    void setRemoveIconLineColor(const QColor& color);
    std::function<void(TagView&)> onTap;
    std::function<void(TagView&)> onLongPress;

    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The title the bubble was made with (what the cloud and its delegate see).
    QString title() const { return m_title; }
    // The text the bubble shows; a cloud may change it without changing the title.
    QString displayedText() const { return m_displayedText; }
    void setDisplayedText(const QString& text);
    CloseButton* removeButton() const { return m_removeButton; }

    // The state style now in force.
    QColor currentBackgroundColor() const { return m_currentBackground; }
    std::optional<QColor> currentBorderColor() const { return m_currentBorder; }
    QColor currentTitleColor() const { return m_currentTitleColor; }
    QMarginsF titleInsets() const { return m_titleInsets; }

    // The natural size: the text's width and the font's size plus the paddings, never narrower than high,
    // wider by paddingX + removeButtonIconSize with the close button on.
    QSizeF intrinsicContentSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    void applyStateStyle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTrailingInset();
    void layoutRemoveButton();

    QString m_title;
    QString m_displayedText;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    std::optional<QColor> m_borderColor;
    QColor m_textColor = Qt::white;
    QColor m_selectedTextColor = Qt::white;
    LineBreakMode m_lineBreakMode = LineBreakMode::byTruncatingMiddle;
    double m_paddingY = 2;
    double m_paddingX = 5;
    QColor m_tagBackgroundColor = QColor(142, 142, 147);
    std::optional<QColor> m_highlightedBackgroundColor;
    std::optional<QColor> m_selectedBorderColor;
    std::optional<QColor> m_selectedBackgroundColor;
    QFont m_textFont;
    bool m_enableRemoveButton = false;
    double m_removeButtonIconSize = 12;
    QColor m_removeIconLineColor = QColor(255, 255, 255, 138);

    bool m_highlighted = false;
    bool m_selected = false;
    QColor m_currentBackground;
    std::optional<QColor> m_currentBorder;
    QColor m_currentTitleColor;
    QMarginsF m_titleInsets;
    CloseButton* m_removeButton = nullptr;
    QTimer* m_longPressTimer = nullptr;
};

} // namespace shelvara

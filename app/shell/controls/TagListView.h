#pragma once
// The tag cloud: short titles as bubbles (TagView) laid out left to right in rows that wrap at the view's
// width, each row aligned as a whole. The cloud owns its bubbles, lays them out again on every layout pass,
// reports its height through its size hint (and height for width), and tells a delegate when a bubble or
// a bubble's close button is tapped; it never removes or selects a bubble by itself.

#include "app/shell/controls/LineBreakMode.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace shelvara {

class CloseButton;
class TagListView;
class TagView;

class TagListViewDelegate {
public:
    virtual ~TagListViewDelegate() = default;
    virtual void tagPressed(const QString& title, TagView& tagView, TagListView& sender) {
        (void)title;
        (void)tagView;
        (void)sender;
    }
    virtual void tagRemoveButtonPressed(const QString& title, TagView& tagView, TagListView& sender) {
        (void)title;
        (void)tagView;
        (void)sender;
    }
};

class TagListView : public QWidget {
    Q_OBJECT
public:
    enum class Alignment { left = 0, center, right, leading, trailing };
    // The alignment for a raw integer; none for a value outside the five.
    static std::optional<Alignment> alignmentFromRawValue(int raw);

    explicit TagListView(QWidget* parent = nullptr);

    // Bubble settings: a change goes to every bubble (and lays out again where the size may change). The
    // selected text and border colours, the line break mode and the shadow are set by no screen here (they
    // keep their defaults); they stay so that the cloud takes every setting of a bubble.
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    QColor selectedTextColor() const { return m_selectedTextColor; }
    void setSelectedTextColor(const QColor& color);
    LineBreakMode tagLineBreakMode() const { return m_lineBreakMode; }
    void setTagLineBreakMode(LineBreakMode mode);
    QColor tagBackgroundColor() const { return m_tagBackgroundColor; }
    void setTagBackgroundColor(const QColor& color);
    std::optional<QColor> tagHighlightedBackgroundColor() const { return m_highlightedBackgroundColor; }
    void setTagHighlightedBackgroundColor(const std::optional<QColor>& color);
    std::optional<QColor> tagSelectedBackgroundColor() const { return m_selectedBackgroundColor; }
    void setTagSelectedBackgroundColor(const std::optional<QColor>& color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    std::optional<QColor> borderColor() const { return m_borderColor; }
    void setBorderColor(const std::optional<QColor>& color);
    std::optional<QColor> selectedBorderColor() const { return m_selectedBorderColor; }
    void setSelectedBorderColor(const std::optional<QColor>& color);
    double paddingY() const { return m_paddingY; }
    void setPaddingY(double padding);
    double paddingX() const { return m_paddingX; }
    void setPaddingX(double padding);
    bool enableRemoveButton() const { return m_enableRemoveButton; }
    void setEnableRemoveButton(bool enable);
    double removeButtonIconSize() const { return m_removeButtonIconSize; }
    void setRemoveButtonIconSize(double size);
    QColor removeIconLineColor() const { return m_removeIconLineColor; }
    void setRemoveIconLineColor(const QColor& color);
    QFont textFont() const { return m_textFont; }
    void setTextFont(const QFont& font);
    // Cloud settings: a change lays out again.
    double marginY() const { return m_marginY; }
    void setMarginY(double margin);
    double marginX() const { return m_marginX; }
    void setMarginX(double margin);
    Alignment alignment() const { return m_alignment; }
    void setAlignment(Alignment alignment);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& color);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);
    QPointF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QPointF& offset);
    float shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(float opacity);

    void setDelegate(std::weak_ptr<TagListViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<TagListViewDelegate> delegate() const { return m_delegate.lock(); }

    const std::vector<TagView*>& tagViews() const { return m_tagViews; }
    const std::vector<QWidget*>& tagBackgroundViews() const { return m_backgroundViews; }
    const std::vector<QWidget*>& rowViews() const { return m_rowViews; }
    double tagViewHeight() const { return m_tagViewHeight; }
    int rows() const { return m_rows; }
    // How many row layouts ran (for tests of the layout count).
    int layoutPasses() const { return m_layoutPasses; }

    // A new bubble styled with the cloud's settings; not yet part of the cloud.
    virtual TagView* makeTagView(const QString& title);
    TagView* appendTag(const QString& title);
    std::vector<TagView*> appendTags(const std::vector<QString>& titles);
    TagView* append(TagView* tagView);
    std::vector<TagView*> append(const std::vector<TagView*>& tagViews);
    // An index outside 0 ... the number of bubbles inserts nothing (the new bubble is deleted).
    TagView* insertTag(const QString& title, int index);
    TagView* insert(TagView* tagView, int index);
    // Changes the text shown by the bubble at the index (not its title); an index out of range is ignored.
    void setTagTitle(const QString& title, int index);
    // Removes every bubble with exactly this title, the last first.
    void removeTags(const QString& title);
    void remove(TagView* tagView);
    void removeAllTagViews();
    std::vector<TagView*> selectedTagViews() const;
    void relayout();

    // What the bubbles and their close buttons call.
    void tagPressed(TagView* tagView);
    void removeButtonPressed(CloseButton* button);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Alignment resolvedAlignment() const;
    void applyToBubbles(const std::function<void(TagView&)>& apply, bool layout);

    QColor m_textColor = Qt::white;
    QColor m_selectedTextColor = Qt::white;
    LineBreakMode m_lineBreakMode = LineBreakMode::byTruncatingMiddle;
    QColor m_tagBackgroundColor = QColor(142, 142, 147);
    std::optional<QColor> m_highlightedBackgroundColor;
    std::optional<QColor> m_selectedBackgroundColor;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    std::optional<QColor> m_borderColor;
    std::optional<QColor> m_selectedBorderColor;
    double m_paddingY = 2;
    double m_paddingX = 5;
    double m_marginY = 2;
    double m_marginX = 5;
    Alignment m_alignment = Alignment::leading;
    QColor m_shadowColor = Qt::white;
    double m_shadowRadius = 0;
    QPointF m_shadowOffset;
    float m_shadowOpacity = 0;
    bool m_enableRemoveButton = false;
    double m_removeButtonIconSize = 12;
    QColor m_removeIconLineColor = QColor(255, 255, 255, 138);
    QFont m_textFont;

    std::weak_ptr<TagListViewDelegate> m_delegate;
    std::vector<TagView*> m_tagViews;
    std::vector<QWidget*> m_backgroundViews;
    std::vector<QWidget*> m_rowViews;
    double m_tagViewHeight = 0;
    int m_rows = 0;
    int m_layoutPasses = 0;
};

} // namespace shelvara

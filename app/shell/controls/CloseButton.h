#pragma once
// The close button at the trailing end of a tag bubble: an "x" in a filled circle in its line colour. It
// knows its bubble weakly, so a tap after the bubble went reaches nobody.

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

namespace shelvara {

class TagView;

class CloseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CloseButton(QWidget* parent = nullptr);

    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor& color);
    // The size of the drawn icon; the bubble sets it.
    void setIconSide(double side);
    TagView* tagView() const { return m_tagView.data(); }
    void setTagView(TagView* tagView) { m_tagView = tagView; }

    // The icon alone, drawn in the colour (the circle filled, the cross cut out).
    static QImage iconImage(double side, const QColor& color, qreal scale = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_lineColor = QColor(255, 255, 255, 138); // white at 0.54
    double m_iconSide = 12;
    QPointer<TagView> m_tagView;
};

} // namespace shelvara

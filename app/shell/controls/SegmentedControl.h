#pragma once
// A row of segments of which exactly one is selected: the selected segment is filled with the tint colour
// and titled in white, the others titled in grey on a light track. Clicking a segment, or the arrow keys,
// selects it and reports the new index.

#include <QColor>
#include <QStringList>
#include <QWidget>

namespace shelvara {

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    void setTitles(const QStringList& titles);
    QStringList titles() const { return m_titles; }
    int selectedIndex() const { return m_selected; }
    // Selects the segment without reporting it; an index out of range selects none (-1).
    void setSelectedIndex(int index);
    void setTintColor(const QColor& color);

    QSize sizeHint() const override;
    // The segment under a point of the widget; -1 for none.
    int segmentAt(const QPoint& position) const;

signals:
    void selectedIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void select(int index);
    QRectF segmentRect(int index) const;

    QStringList m_titles;
    int m_selected = -1;
    QColor m_tint;
};

} // namespace shelvara

#pragma once
// A one-line label that shrinks its font to fit its width (down to half its size, then it elides), so that
// a long title or a large number still shows whole in a narrow card. Plain text only.

#include <QLabel>

namespace shelvara {

class FittingLabel : public QLabel {
    Q_OBJECT
public:
    // The smallest fraction of the font's size the text is shrunk to.
    static constexpr double minimumScaleFactor = 0.5;

    explicit FittingLabel(QWidget* parent = nullptr);

    // The font the text is drawn in at the given width.
    QFont fittedFont(double width) const;
    // The label may be squeezed to any width; it keeps its height.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace shelvara

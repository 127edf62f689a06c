#pragma once
// A user's gestures on a vertical scroll bar, as the mouse makes them on the bar: its thumb dragged, its
// groove clicked; and where the bar's parts are, as its style draws them. For the tests and the program's
// test driver (which links nothing of the tests, so all of it is here).

#include <QPoint>
#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

namespace testsupport {

// The part (the thumb, the groove, ...) in the bar's coordinates.
inline QRect scrollBarPart(const QScrollBar& bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    if (bar.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

// The thumb pressed at its centre, moved to the point, and let go there.
inline void dragThumbTo(QScrollBar& bar, const QPoint& to) {
    const QPoint from = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(&bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(&bar, QPoint(from.x(), (from.y() + to.y()) / 2));
    QTest::mouseMove(&bar, to);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, to);
}

// The thumb dragged past the lower end of the groove.
inline void dragThumbToBottom(QScrollBar& bar) {
    const QRect groove = scrollBarPart(bar, QStyle::SC_ScrollBarGroove);
    dragThumbTo(bar, QPoint(groove.center().x(), groove.bottom() + 20));
}

// The thumb dragged up by its own length.
inline void dragThumbUp(QScrollBar& bar) {
    const QRect thumb = scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
    dragThumbTo(bar, thumb.center() - QPoint(0, thumb.height()));
}

// A click on the groove just above its lower end.
inline void clickGrooveBottom(QScrollBar& bar) {
    const QRect groove = scrollBarPart(bar, QStyle::SC_ScrollBarGroove);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(groove.center().x(), groove.bottom() - 2));
}

} // namespace testsupport

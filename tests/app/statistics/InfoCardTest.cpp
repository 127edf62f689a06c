// The counting label and the info card: the counter's values at given instants for each easing (a clock
// stepped by hand), counts that are interrupted or shown at once, the formats, and the card's press:
// shrinking, reporting, springing back, and a cancelled press that reports nothing.

#include "app/shell/controls/Animations.h"
#include "app/statistics/InfoCardView.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {

// A label on a clock the test moves.
struct SteppedLabel {
    double seconds = 100;
    AnimatedLabel label;
    SteppedLabel() {
        label.setClock([this] { return seconds; });
    }
    // Moves the clock to the instant (seconds since the count began) and steps once.
    void at(double instant, double start = 100) {
        seconds = start + instant;
        label.updateValueWithTimer();
    }
};

class RecordingDelegate : public InfoCardViewDelegate {
public:
    QStringList calls;
    void infoCardViewDidBeginPress(InfoCardView&) override { calls << QStringLiteral("begin"); }
    void infoCardViewDidEndPress(InfoCardView&) override { calls << QStringLiteral("end"); }
};

void sendMouse(QWidget* widget, QEvent::Type type, QPoint position) {
    QMouseEvent event(type, QPointF(position), widget->mapToGlobal(QPointF(position)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(AnimatedLabel, CountsAlongEachEasingCurve) {
    struct Case {
        CountingMethod method;
        double instant;
        float value;
        const char* text;
    };
    // A count from 0 to 10 over 0.75 seconds at rate 3.
    const Case cases[] = {
        {CountingMethod::easeInOut, 0, 0, "0"},       {CountingMethod::easeInOut, 0.1875, 0.625f, "1"},
        {CountingMethod::easeInOut, 0.375, 5, "5"},   {CountingMethod::easeInOut, 0.5625, 9.375f, "9"},
        {CountingMethod::easeIn, 0.375, 1.25f, "1"},  {CountingMethod::easeIn, 0.5625, 4.21875f, "4"},
        {CountingMethod::easeOut, 0.375, 8.75f, "9"}, {CountingMethod::easeOut, 0.1875, 5.78125f, "6"},
        {CountingMethod::linear, 0.375, 5, "5"},      {CountingMethod::linear, 0.6, 8, "8"},
    };
    for (const Case& entry : cases) {
        SteppedLabel stepped;
        stepped.label.countingMethod = entry.method;
        stepped.label.countFrom(0, 10, AnimationDuration::quicker);
        EXPECT_EQ(stepped.label.rate(), 3.0f);
        stepped.at(entry.instant);
        EXPECT_NEAR(stepped.label.currentValue(), entry.value, 1e-4)
            << int(entry.method) << " " << entry.instant;
        EXPECT_EQ(stepped.label.text(), QLatin1String(entry.text))
            << int(entry.method) << " " << entry.instant;
        EXPECT_TRUE(stepped.label.isCounting());
    }
    EXPECT_FLOAT_EQ(AnimatedLabel::ease(CountingMethod::easeIn, 0.5f, 3), 0.125f);
    EXPECT_FLOAT_EQ(AnimatedLabel::ease(CountingMethod::easeOut, 0.5f, 3), 0.875f);
    EXPECT_FLOAT_EQ(AnimatedLabel::ease(CountingMethod::linear, 0.5f, 3), 0.5f);
    // An even rate mirrors the second half the other way.
    EXPECT_FLOAT_EQ(AnimatedLabel::ease(CountingMethod::easeInOut, 0.75f, 2), 0.875f);
}

TEST(AnimatedLabel, TheFirstStepAfterTheDurationShowsTheEndExactlyStopsAndCompletesOnce) {
    SteppedLabel stepped;
    int completions = 0;
    stepped.label.completion = [&] { ++completions; };
    stepped.label.countFrom(0, 10, AnimationDuration::quicker);
    stepped.at(0.5);
    EXPECT_EQ(completions, 0);
    stepped.at(0.9); // a late frame
    EXPECT_EQ(stepped.label.text(), u"10"_qs);
    EXPECT_FALSE(stepped.label.isCounting());
    EXPECT_DOUBLE_EQ(stepped.label.progress(), 0.75);
    EXPECT_EQ(completions, 1);
    stepped.at(1.2); // no count runs: nothing more
    EXPECT_EQ(completions, 1);

    // The durations of the presets.
    EXPECT_EQ(AnimatedLabel::seconds(AnimationDuration::laborious), 20.0);
    EXPECT_EQ(AnimatedLabel::seconds(AnimationDuration::brisk), 2.0);
    EXPECT_EQ(AnimatedLabel::seconds(AnimationDuration::noAnimation), std::nullopt);
    EXPECT_EQ(AnimatedLabel().animationDuration, AnimationDuration::brisk);
}

TEST(AnimatedLabel, ACountWithoutAnimationShowsTheEndAtOnce) {
    AnimatedLabel label;
    int completions = 0;
    label.completion = [&] { ++completions; };
    label.countFrom(3, 42, AnimationDuration::noAnimation);
    EXPECT_EQ(label.text(), u"42"_qs);
    EXPECT_FALSE(label.isCounting());
    EXPECT_EQ(completions, 1);
    EXPECT_FLOAT_EQ(label.currentValue(), 42);

    // So does every count while the program's animations are off.
    Animations::setEnabled(false);
    label.countFrom(0, 7, AnimationDuration::strolling);
    Animations::setEnabled(true);
    EXPECT_EQ(label.text(), u"7"_qs);
    EXPECT_FALSE(label.isCounting());
    EXPECT_EQ(completions, 2);
}

TEST(AnimatedLabel, FormatsFollowTheDecimalPointsOrAValidCustomFormat) {
    struct Case {
        DecimalPoints points;
        QString custom;
        float value;
        QString text;
    };
    const Case cases[] = {
        {DecimalPoints::zero, {}, 2.5f, u"3"_qs},
        {DecimalPoints::zero, {}, 2.4f, u"2"_qs},
        {DecimalPoints::one, {}, 2.5f, u"2.5"_qs},
        {DecimalPoints::two, {}, 2.5f, u"2.50"_qs},
        {DecimalPoints::ridiculous, {}, 2.5f, u"2.500000"_qs},
        {DecimalPoints::zero, u"%.1f%%"_qs, 2.5f, u"2.5%"_qs},
        {DecimalPoints::zero, u"≈ %05.1f"_qs, 2.5f, u"≈ 002.5"_qs},
        // Formats that would read something other than one double fall back to the decimal points.
        {DecimalPoints::one, u"%s"_qs, 2.5f, u"2.5"_qs},
        {DecimalPoints::one, u"%f %f"_qs, 2.5f, u"2.5"_qs},
        {DecimalPoints::one, u"%d"_qs, 2.5f, u"2.5"_qs},
        {DecimalPoints::one, u"%Lf"_qs, 2.5f, u"2.5"_qs},
    };
    for (const Case& entry : cases) {
        AnimatedLabel label;
        label.decimalPoints = entry.points;
        if (!entry.custom.isEmpty())
            label.customFormatBlock = [format = entry.custom] { return format; };
        label.countFrom(0, entry.value, AnimationDuration::noAnimation);
        EXPECT_EQ(label.text(), entry.text) << entry.custom.toStdString();
    }
}

TEST(InfoCardView, ANewNumberCountsOnFromTheValueOnDisplay) {
    InfoCardView card;
    double seconds = 10;
    card.messageLabel()->setClock([&] { return seconds; });
    card.setMessage(10);
    seconds = 10.75;
    card.messageLabel()->updateValueWithTimer();
    EXPECT_EQ(card.messageLabel()->text(), u"10"_qs);

    // Interrupted at 7.3 on its way down from 10 to 4 ... (10 - 6 f(t) = 7.3 at f(t) = 0.45)
    card.setMessage(4);
    const double t = std::cbrt(0.45 / 4); // easeInOut's first half: 4 t^3
    seconds += 0.75 * t;
    card.messageLabel()->updateValueWithTimer();
    EXPECT_NEAR(card.messageLabel()->currentValue(), 7.3, 1e-3);
    // ... a new number counts from there.
    card.setMessage(1);
    EXPECT_NEAR(card.messageLabel()->startingValue(), 7.3, 1e-3);
    EXPECT_EQ(card.messageLabel()->destinationValue(), 1.0f);
    EXPECT_DOUBLE_EQ(card.messageLabel()->totalTime(), 0.75);
    EXPECT_EQ(card.message(), 1);
}

TEST(InfoCardView, APressShrinksTheCardReportsAndSpringsBack) {
    QWidget window;
    window.resize(300, 200);
    auto* card = new InfoCardView(&window);
    card->setGeometry(20, 20, 200, 110);
    card->setTitle(u"Library"_qs);
    window.show();
    auto delegate = std::make_shared<RecordingDelegate>();
    card->setDelegate(delegate);

    sendMouse(card, QEvent::MouseButtonPress, QPoint(50, 40));
    EXPECT_DOUBLE_EQ(card->scale(), InfoCardView::pressedScale);
    EXPECT_TRUE(card->isPressed());
    EXPECT_EQ(delegate->calls, QStringList{u"begin"_qs});
    sendMouse(card, QEvent::MouseButtonRelease, QPoint(60, 40));
    EXPECT_EQ(delegate->calls, (QStringList{u"begin"_qs, u"end"_qs}));
    EXPECT_TRUE(card->isSpringing());
    // The spring overshoots and comes to rest at 1. Its highest point is looked at there and then, however
    // seldom a busy machine lets the clock tick.
    auto* spring = card->findChild<QVariantAnimation*>();
    ASSERT_NE(spring, nullptr);
    double peak = 0;
    for (int t = 0; t <= 1000; ++t)
        if (InfoCardView::springProgress(t / 1000.0) > InfoCardView::springProgress(peak))
            peak = t / 1000.0;
    spring->pause();
    spring->setCurrentTime(int(peak * InfoCardView::springMilliseconds));
    EXPECT_GT(card->scale(), 1.0);
    spring->resume();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !card->isSpringing(); }));
    EXPECT_EQ(card->scale(), 1.0);
    EXPECT_EQ(card->graphicsEffect(), nullptr); // drawn as it is at rest

    // Released outside the card: no tap, the card springs back all the same.
    Animations::setEnabled(false);
    sendMouse(card, QEvent::MouseButtonPress, QPoint(50, 40));
    sendMouse(card, QEvent::MouseButtonRelease, QPoint(250, 40));
    EXPECT_EQ(delegate->calls, (QStringList{u"begin"_qs, u"end"_qs, u"begin"_qs}));
    EXPECT_EQ(card->scale(), 1.0);
    EXPECT_FALSE(card->isPressed());

    // The window losing focus cancels a press the same way.
    sendMouse(card, QEvent::MouseButtonPress, QPoint(50, 40));
    card->viewDidLongTap(InfoCardView::PressState::cancelled);
    EXPECT_EQ(card->scale(), 1.0);
    sendMouse(card, QEvent::MouseButtonRelease, QPoint(50, 40)); // a late release is no tap
    EXPECT_EQ(delegate->calls.count(u"end"_qs), 1);

    // The keyboard presses it as a click does.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_qs);
    QApplication::sendEvent(card, &space);
    EXPECT_EQ(delegate->calls.mid(4), (QStringList{u"begin"_qs, u"end"_qs}));
    Animations::setEnabled(true);
}

TEST(InfoCardView, ACardWithoutDelegateStillShrinksAndSpringsBack) {
    Animations::setEnabled(false);
    InfoCardView card;
    card.resize(200, 110);
    card.viewDidLongTap(InfoCardView::PressState::began);
    EXPECT_DOUBLE_EQ(card.scale(), 0.9);
    EXPECT_NE(card.graphicsEffect(), nullptr);
    card.viewDidLongTap(InfoCardView::PressState::ended);
    EXPECT_EQ(card.scale(), 1.0);
    Animations::setEnabled(true);

    EXPECT_DOUBLE_EQ(InfoCardView::springProgress(0), 0.0);
    EXPECT_NEAR(InfoCardView::springProgress(1), 1.0, 0.03);
}

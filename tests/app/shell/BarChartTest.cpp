// The bar chart: bar geometry for a height (a bar of a count above none visibly taller than a bar of none),
// the texts around each bar, the content width, which bars move from their predecessors when the entries
// change, redrawing on resize, and a rendering to look at.

#include "app/shell/controls/Animations.h"
#include "app/shell/controls/BarChartLayer.h"
#include "app/shell/controls/BarChartScrollView.h"
#include "app/shell/controls/BasicBarChart.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace shelvara;

namespace {

using Sublayer = BarChartLayer::Sublayer;

ChartDataEntry entry(float height, const QString& value = QStringLiteral("1"),
                     const QString& title = QStringLiteral("1.01")) {
    return ChartDataEntry(QColor(70, 130, 230), QColor(60, 60, 60), height, value, title);
}

QList<ChartDataEntry> entries(int count) {
    QList<ChartDataEntry> list;
    for (int index = 0; index < count; ++index)
        list.append(entry(float(index % 5) / 4.0f, QString::number(index * 7),
                          QStringLiteral("%1.03").arg(index + 1)));
    return list;
}

// The sublayers of one kind, in drawing order.
std::vector<Sublayer> layers(const BasicBarChart& chart, Sublayer::Kind kind) {
    std::vector<Sublayer> found;
    for (const Sublayer& layer : chart.mainLayer()->sublayers())
        if (layer.kind == kind)
            found.push_back(layer);
    return found;
}

class BarChartTest : public ::testing::Test {
protected:
    void SetUp() override { Animations::setEnabled(false); }
    void TearDown() override { Animations::setEnabled(true); }
};

} // namespace

TEST_F(BarChartTest, BarsStandOnOneBaseLine) {
    BasicBarChart chart;
    chart.resize(400, 280);
    chart.updateDataEntries({entry(1), entry(0.5f), entry(0)}, false);

    struct Expected {
        QRectF bar;
        QRectF value;
        QRectF title;
    };
    // 280 high: 200 points between the margins; an empty bar still shows 5 per cent.
    const std::vector<Expected> expected = {
        {{16, 40, 32, 200}, {8, 10, 48, 22}, {8, 250, 48, 22}},
        {{64, 140, 32, 100}, {56, 110, 48, 22}, {56, 250, 48, 22}},
        {{112, 230, 32, 10}, {104, 200, 48, 22}, {104, 250, 48, 22}},
    };
    ASSERT_EQ(chart.barEntries().size(), expected.size());
    const auto rectangles = layers(chart, Sublayer::Kind::rectangle);
    const auto texts = layers(chart, Sublayer::Kind::text);
    ASSERT_EQ(rectangles.size(), 3u);
    ASSERT_EQ(texts.size(), 6u);
    for (size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(chart.barEntries()[index].barFrame(), expected[index].bar);
        EXPECT_EQ(rectangles[index].frame, expected[index].bar);
        EXPECT_DOUBLE_EQ(rectangles[index].cornerRadius, 16);
        EXPECT_EQ(texts[2 * index].frame, expected[index].value);
        EXPECT_EQ(texts[2 * index + 1].frame, expected[index].title);
        EXPECT_EQ(texts[2 * index].font.pixelSize(), 14);
        EXPECT_FALSE(rectangles[index].animatedFrom.has_value());
    }
    EXPECT_EQ(texts[0].text, QStringLiteral("1"));
    EXPECT_EQ(texts[1].text, QStringLiteral("1.01"));
    EXPECT_DOUBLE_EQ(chart.scrollView()->contentSize().width(), 160);
}

TEST_F(BarChartTest, ContentWidthAndScrolling) {
    struct Case {
        int count;
        double width;
    };
    for (const Case& test : std::vector<Case>{{0, 16}, {1, 64}, {12, 592}, {21, 1024}}) {
        SCOPED_TRACE(test.count);
        BasicBarChart chart;
        chart.resize(700, 280);
        chart.show();
        chart.updateDataEntries(entries(test.count), false);
        EXPECT_DOUBLE_EQ(chart.scrollView()->contentSize().width(), test.width);
        EXPECT_EQ(chart.mainLayer()->sublayers().size(), size_t(test.count) * 3);
        // A chart wider than its bars does not scroll.
        EXPECT_EQ(chart.scrollView()->maximumOffsetX() > 0, test.width > 700);
    }
}

TEST_F(BarChartTest, HeightsAreKeptWithinTheChart) {
    struct Case {
        double chartHeight;
        float height;
        double barHeight;
        double top;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (const Case& test : std::vector<Case>{{60, 1, 0, 20},      // lower than both margins
                                              {80, 0.5f, 0, 40},   // no room left
                                              {280, 2, 200, 40},   // above 1 fills the chart
                                              {280, -1, 10, 230},  // below 0 is an empty bar
                                              {280, nan, 10, 230}, // not a number
                                              {280, infinity, 10, 230},
                                              {90, 0.01f, 8.5, 41.5}, // a little room: 0.5 plus the lift
                                              {84, 0.01f, 4, 40}}) {  // less room than the lift: all of it
        SCOPED_TRACE(testing::Message() << test.chartHeight << " " << test.height);
        BasicBarChart chart;
        chart.resize(300, int(test.chartHeight));
        chart.updateDataEntries({entry(test.height)}, false);
        ASSERT_EQ(chart.barEntries().size(), 1u);
        EXPECT_DOUBLE_EQ(chart.barEntries()[0].barHeight, test.barHeight);
        EXPECT_DOUBLE_EQ(chart.barEntries()[0].origin.y(), test.top);
    }
}

// Counts scaled to the largest, as the statistics and the reading progress give them: in a chart 280 high
// (200 points of room) a bar of none is the 10-point pill, a bar of one or more is at least 18 points high
// (8 above the pill), and a larger count is never lower than a smaller one.
TEST_F(BarChartTest, ABarOfMoreThanNoneIsVisiblyTallerThanABarOfNone) {
    struct Case {
        const char* name;
        std::vector<int> counts;
        std::vector<double> heights;
    };
    const std::vector<Case> cases = {
        {"none before two", {0, 0, 0, 0, 0, 2}, {10, 10, 10, 10, 10, 200}},
        {"one small count beside a large maximum", {0, 2, 400, 0}, {10, 18, 200, 10}},
        {"small counts keep their order", {1, 12, 40, 100, 400}, {18, 18, 20, 50, 200}},
        {"equal counts", {1, 1, 50, 50, 0}, {18, 18, 200, 200, 10}},
        {"all zero", {0, 0, 0}, {10, 10, 10}},
        {"only the maximum", {3}, {200}},
        {"just above the lift", {9, 10, 100}, {18, 20, 200}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const int maximum = *std::max_element(test.counts.begin(), test.counts.end());
        QList<ChartDataEntry> data;
        for (int count : test.counts)
            data.append(entry(maximum > 0 ? float(double(count) / maximum) : 0.0f, QString::number(count)));
        BasicBarChart chart;
        chart.resize(400, 280);
        chart.updateDataEntries(data, false);
        ASSERT_EQ(chart.barEntries().size(), test.counts.size());
        for (size_t index = 0; index < test.counts.size(); ++index) {
            SCOPED_TRACE(index);
            const BasicBarEntry& bar = chart.barEntries()[index];
            EXPECT_NEAR(bar.barHeight, test.heights[index], 1e-4);
            EXPECT_NEAR(bar.origin.y() + bar.barHeight, 240, 1e-9); // on the base line
            for (size_t other = 0; other < test.counts.size(); ++other) {
                if (test.counts[other] < test.counts[index]) {
                    EXPECT_GE(bar.barHeight, chart.barEntries()[other].barHeight);
                }
            }
        }
    }
}

TEST_F(BarChartTest, BarsMoveFromTheirPredecessors) {
    BasicBarChart chart;
    chart.resize(1200, 280);
    chart.show();
    chart.updateDataEntries(entries(12), false);
    const auto before = layers(chart, Sublayer::Kind::rectangle);

    QList<ChartDataEntry> more = entries(21);
    std::reverse(more.begin(), more.end());
    chart.updateDataEntries(more, true);
    EXPECT_TRUE(chart.animated());
    const auto bars = layers(chart, Sublayer::Kind::rectangle);
    const auto texts = layers(chart, Sublayer::Kind::text);
    ASSERT_EQ(bars.size(), 21u);
    for (size_t index = 0; index < bars.size(); ++index) {
        SCOPED_TRACE(index);
        // The first twelve bars and their texts move from the old ones; the others appear in place.
        EXPECT_EQ(bars[index].animatedFrom.has_value(), index < 12);
        EXPECT_EQ(texts[2 * index].animatedFrom.has_value(), index < 12);
        if (index < 12) {
            EXPECT_EQ(*bars[index].animatedFrom, before[index].frame);
            // Titles stay where they were: the old and new title frames are the same.
            EXPECT_EQ(*texts[2 * index + 1].animatedFrom, texts[2 * index + 1].frame);
        }
    }

    // A resize draws again for the new height, without animation.
    chart.resize(1200, 200);
    EXPECT_FALSE(chart.animated());
    for (const Sublayer& layer : chart.mainLayer()->sublayers())
        EXPECT_FALSE(layer.animatedFrom.has_value());
    EXPECT_DOUBLE_EQ(chart.barEntries()[0].origin.y() + chart.barEntries()[0].barHeight, 160);
}

TEST_F(BarChartTest, AnimationRunsOnlyWhenEnabled) {
    Animations::setEnabled(true);
    BasicBarChart chart;
    chart.resize(600, 280);
    chart.updateDataEntries(entries(4), true); // nothing to move from
    EXPECT_FALSE(chart.mainLayer()->isAnimating());
    chart.updateDataEntries(entries(5), true);
    EXPECT_TRUE(chart.mainLayer()->isAnimating());
    const Sublayer& first = chart.mainLayer()->sublayers().front();
    ASSERT_TRUE(first.animatedFrom.has_value());
    // Drawn at the old frame when the animation starts, at the new one when it ends.
    EXPECT_EQ(chart.mainLayer()->presentationFrame(first), *first.animatedFrom);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !chart.mainLayer()->isAnimating(); }));
    EXPECT_EQ(chart.mainLayer()->presentationFrame(chart.mainLayer()->sublayers().front()),
              chart.mainLayer()->sublayers().front().frame);
}

TEST_F(BarChartTest, Rendering) {
    QWidget panel;
    panel.resize(420, 260);
    panel.setAutoFillBackground(true);
    panel.setPalette(QPalette(Qt::white));
    auto* chart = new BasicBarChart(&panel);
    chart->setGeometry(0, 0, 420, 260);
    panel.show();
    testsupport::drainMainQueue();
    chart->updateDataEntries(entries(12), false);
    chart->scrollView()->setContentOffset(QPointF(chart->scrollView()->maximumOffsetX(), 0));
    const QImage image = panel.grab().toImage();
    image.save(QDir(testsupport::outputDir()).filePath(QStringLiteral("chart-bars.png")));
    // The last bar is in view, with the gap after it at the right edge.
    const BasicBarEntry& last = chart->barEntries().back();
    const int x = int(last.origin.x() + last.barWidth / 2 - chart->scrollView()->contentOffset().x());
    EXPECT_EQ(image.pixelColor(x, int(last.origin.y() + last.barHeight / 2)), QColor(70, 130, 230));
}

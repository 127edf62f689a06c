#pragma once
// A horizontally scrolling bar chart: one rounded bar per entry, its value above and its title below. The
// bars are drawn on the chart's main layer inside its scroll view, whose content is as wide as the bars
// need; an owner may give the scroll view insets and scroll it. When the entries change, each bar can move
// and resize from the bar that stood at the same index before. Every resize draws the chart again for its
// new height, without animation.

#include "app/shell/controls/BasicBarChartPresenter.h"
#include "app/shell/controls/BasicBarEntry.h"

#include <QList>
#include <QWidget>
#include <optional>
#include <vector>

namespace shelvara {

class BarChartLayer;
class BarChartScrollView;

class BasicBarChart : public QWidget {
    Q_OBJECT
public:
    static constexpr double textFontSize = 14;

    explicit BasicBarChart(QWidget* parent = nullptr);

    BarChartLayer* mainLayer() const { return m_mainLayer; }
    BarChartScrollView* scrollView() const { return m_scrollView; }
    // Whether the drawing in force moved from the previous bars.
    bool animated() const { return m_animated; }
    const BasicBarChartPresenter& presenter() const { return m_presenter; }
    // The bars drawn, in order.
    const std::vector<BasicBarEntry>& barEntries() const { return m_barEntries; }

    // Shows the entries: stores them, lays the bars out for the chart's height, sets the scroll view's
    // content to the bars' width and draws, moving each bar from the previous one at its index when asked.
    virtual void updateDataEntries(const QList<ChartDataEntry>& entries, bool animated);

    QSize sizeHint() const override { return QSize(320, 280); }

protected:
    virtual void setupView();
    void resizeEvent(QResizeEvent* event) override;

private:
    void showEntries(const std::vector<BasicBarEntry>& oldEntries);
    void showEntry(const BasicBarEntry& entry, bool animated, const std::optional<BasicBarEntry>& oldEntry);

    BarChartLayer* m_mainLayer;
    BarChartScrollView* m_scrollView;
    bool m_animated = false;
    BasicBarChartPresenter m_presenter;
    std::vector<BasicBarEntry> m_barEntries;
};

} // namespace shelvara

#pragma once
// The reading chart of one book in the reading-progress editor: the bar chart of the statistics with one bar
// per reading day, scrolled so that its last bars are in view, 16 points from the right edge. Giving it
// data changes nothing until reloadChart() shows it.

#include "kit/model/ChartDataEntry.h"

#include <QList>
#include <QWidget>

namespace shelvara {

class BasicBarChart;

class ProgressDetailsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideInset = 16;

    explicit ProgressDetailsView(QWidget* parent = nullptr);

    BasicBarChart* chartView() const { return m_chartView; }
    QList<ChartDataEntry> chartData;

    // Shows chartData, moving from the bars shown before, and scrolls to its end.
    virtual void reloadChart();
    // The offset that puts the end of the bars sideInset points inside the right edge.
    double endOffset() const;

    QSize sizeHint() const override { return QSize(320, 220); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BasicBarChart* m_chartView;
};

} // namespace shelvara

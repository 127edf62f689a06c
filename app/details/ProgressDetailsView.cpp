/*
 * Fills its whole area with a bar chart and keeps it scrolled to the last bars. New entries and
 * resizes both go through endOffset(), the first with animation requested, the second without.
 */
#include "app/details/ProgressDetailsView.h"

#include "app/shell/controls/BarChartScrollView.h"
#include "app/shell/controls/BasicBarChart.h"

#include <QVBoxLayout>

namespace shelvara {

ProgressDetailsView::ProgressDetailsView(QWidget* parent) : QWidget(parent), m_chartView(new BasicBarChart) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chartView);
    m_chartView->scrollView()->setContentInset(QMargins(sideInset, 0, sideInset, 0));
    setMinimumHeight(200);
}

double ProgressDetailsView::endOffset() const {
    // Content 600 wide, inset 16 and a view 320 wide give 296.
    const BarChartScrollView* scroll = m_chartView->scrollView();
    return scroll->contentSize().width() + scroll->contentInset().right() - scroll->width();
}

void ProgressDetailsView::reloadChart() {
    // The entries go in first, since endOffset() reads the chart's content width.
    m_chartView->updateDataEntries(chartData, true);
    m_chartView->scrollView()->setContentOffset(QPointF(endOffset(), 0), true);
}

void ProgressDetailsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A chart that was hidden (collapsed) when it was filled gets its width only now.
    m_chartView->scrollView()->setContentOffset(QPointF(endOffset(), 0), false);
}

} // namespace shelvara

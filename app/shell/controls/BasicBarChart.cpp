/*
 * Connects the presenter's geometry to the drawing layer inside the scroll view. An update stores
 * the entries, sets the previous bars aside, computes new ones for the current height and rebuilds
 * every sublayer, pairing old and new bars by index. A resize takes the same path with the stored
 * entries.
 */
#include "app/shell/controls/BasicBarChart.h"

#include "app/shell/controls/BarChartLayer.h"
#include "app/shell/controls/BarChartScrollView.h"

#include <QGuiApplication>
#include <QVBoxLayout>

namespace shelvara {

BasicBarChart::BasicBarChart(QWidget* parent)
    : QWidget(parent), m_mainLayer(new BarChartLayer), m_scrollView(new BarChartScrollView(this)) {
    setupView();
}

void BasicBarChart::setupView() {
    // The layer is created without a parent and gets its owner here.
    m_scrollView->setContentView(m_mainLayer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollView);
}

void BasicBarChart::updateDataEntries(const QList<ChartDataEntry>& entries, bool animated) {
    m_animated = animated;
    m_presenter.dataEntries = entries;
    // The old bars must be taken out before the new ones replace them, since their frames are
    // where the animation starts.
    std::vector<BasicBarEntry> oldEntries = std::move(m_barEntries);
    m_barEntries = m_presenter.computeBarEntries(height());
    showEntries(oldEntries);
}

void BasicBarChart::showEntries(const std::vector<BasicBarEntry>& oldEntries) {
    m_mainLayer->removeAllSublayers();
    const QSizeF contentSize(m_presenter.contentWidth(qsizetype(m_barEntries.size())), height());
    m_scrollView->setContentSize(contentSize);
    for (size_t index = 0; index < m_barEntries.size(); ++index) {
        std::optional<BasicBarEntry> oldEntry;
        // A bar beyond the old count has no start frame and appears in place; old bars beyond the
        // new count simply vanish.
        if (index < oldEntries.size())
            oldEntry = oldEntries[index];
        showEntry(m_barEntries[index], m_animated, oldEntry);
    }
}

void BasicBarChart::showEntry(const BasicBarEntry& entry, bool animated,
                              const std::optional<BasicBarEntry>& oldEntry) {
    // Gives the old bar's frame of the asked kind, or none, so that bar, value and title each move
    // from their own former place.
    const auto old = [&oldEntry](QRectF (BasicBarEntry::*frame)() const) -> std::optional<QRectF> {
        if (!oldEntry)
            return std::nullopt;
        return ((*oldEntry).*frame)();
    };
    m_mainLayer->addRectangleLayer(entry.barFrame(), entry.data.barColor(), animated,
                                   old(&BasicBarEntry::barFrame));
    QFont regular = QGuiApplication::font();
    regular.setWeight(QFont::Normal);
    m_mainLayer->addTextLayer(entry.valueFrame(), entry.data.textColor(), regular, textFontSize,
                              entry.data.textValue(), animated, old(&BasicBarEntry::valueFrame));
    QFont medium = QGuiApplication::font();
    medium.setWeight(QFont::Medium);
    m_mainLayer->addTextLayer(entry.titleFrame(), entry.data.textColor(), medium, textFontSize,
                              entry.data.title(), animated, old(&BasicBarEntry::titleFrame));
}

void BasicBarChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rebuilding also ends a running animation, so a resize shows the bars at their final frames.
    updateDataEntries(m_presenter.dataEntries, false);
}

} // namespace shelvara

#pragma once
// One bar of a book's reading chart: its colours, its height as a fraction of the chart, and its texts.

#include <QColor>
#include <QString>

namespace shelvara {

class ChartDataEntry {
public:
    ChartDataEntry(QColor barColor, QColor textColor, float height, QString textValue, QString title)
        : m_barColor(barColor), m_textColor(textColor), m_height(height), m_textValue(std::move(textValue)),
          m_title(std::move(title)) {}

    const QColor& barColor() const { return m_barColor; }
    const QColor& textColor() const { return m_textColor; }
    // From 0 to 1.
    float height() const { return m_height; }
    // The pages read in the record, as a whole number.
    const QString& textValue() const { return m_textValue; }
    // The day and month of the record.
    const QString& title() const { return m_title; }

private:
    QColor m_barColor;
    QColor m_textColor;
    float m_height = 0;
    QString m_textValue;
    QString m_title;
};

} // namespace shelvara

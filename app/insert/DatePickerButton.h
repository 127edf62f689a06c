#pragma once
// A date chosen from a calendar: a capsule button showing the moment as a long date, which opens a
// calendar of the days allowed. Choosing a day keeps the time of day the shown moment had (in the user's
// time zone) and reports the new moment; setting a moment in code reports nothing.

#include <QCalendarWidget>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QPushButton>

namespace shelvara {

class DatePickerButton : public QPushButton {
    Q_OBJECT
public:
    explicit DatePickerButton(QWidget* parent = nullptr);
    ~DatePickerButton() override;

    const QDateTime& date() const { return m_date; }
    void setDate(const QDateTime& date);
    // The first and last day that can be chosen; an invalid day leaves that end open.
    QDate minimumDate() const { return m_minimum; }
    QDate maximumDate() const { return m_maximum; }
    void setDateRange(const QDate& minimum, const QDate& maximum);

    // Opens the calendar under the button (made on first use).
    void openCalendar();
    QCalendarWidget* calendar() const { return m_calendar; }
    // What choosing the day does: the moment on that day, kept within the range, shown and reported.
    void choose(const QDate& day);

signals:
    void dateChanged(const QDateTime& date);

private:
    void refreshText();

    QDateTime m_date;
    QDate m_minimum;
    QDate m_maximum;
    QPointer<QCalendarWidget> m_calendar;
};

} // namespace shelvara

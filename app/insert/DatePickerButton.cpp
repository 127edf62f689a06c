/*
 * Shows a moment as text on a button and moves it to another day through a popup calendar. The
 * first opening builds the calendar; picking a day there hides it and passes the day to choose(),
 * which limits it to the range, stores the new moment in UTC, refreshes the text and emits
 * dateChanged. The range lives in members, so it can be set before the calendar exists.
 */
#include "app/insert/DatePickerButton.h"

#include "app/shell/controls/LongDateFormat.h"
#include "platform/core/Clock.h"

#include <QCalendarWidget>
#include <QScreen>
#include <algorithm>

namespace shelvara {

DatePickerButton::DatePickerButton(QWidget* parent) : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("datePickerButton"));
    setStyleSheet(QStringLiteral("#datePickerButton { background: rgb(235, 235, 240); border: none;"
                                 " border-radius: 8px; padding: 6px 12px; color: black; }"
                                 "#datePickerButton:pressed { background: rgb(220, 220, 228); }"));
    connect(this, &QPushButton::clicked, this, [this] { openCalendar(); });
    setDate(platform::Clock::now());
}

DatePickerButton::~DatePickerButton() {
    // The calendar is created without a parent, so no Qt object tree would delete it.
    delete m_calendar;
}

void DatePickerButton::setDate(const QDateTime& date) {
    m_date = date.isValid() ? date : platform::Clock::now();
    refreshText();
}

void DatePickerButton::setDateRange(const QDate& minimum, const QDate& maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    if (m_calendar) {
        // An invalid day becomes a far limit, so a bound set earlier is lifted again.
        m_calendar->setMinimumDate(minimum.isValid() ? minimum : QDate(100, 1, 1));
        m_calendar->setMaximumDate(maximum.isValid() ? maximum : QDate(9999, 12, 31));
    }
}

void DatePickerButton::refreshText() {
    setText(LongDateFormat::format(m_date));
}

void DatePickerButton::openCalendar() {
    if (!m_calendar) {
        m_calendar = new QCalendarWidget;
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(false);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& day) {
            m_calendar->hide();
            choose(day);
        });
        connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& day) {
            m_calendar->hide();
            choose(day);
        });
        // Applies a range that was set while there was no calendar yet.
        setDateRange(m_minimum, m_maximum);
    }
    m_calendar->setSelectedDate(platform::Clock::day(m_date));
    m_calendar->adjustSize();
    QPoint place = mapToGlobal(QPoint(0, height() + 4));
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // forbids, when the calendar is wider than the screen.
        place.setX(std::clamp(place.x(), available.left(), std::max(available.left(),
                                                                     available.right() - m_calendar->width())));
        if (place.y() + m_calendar->height() > available.bottom())
            place.setY(mapToGlobal(QPoint(0, 0)).y() - m_calendar->height() - 4);
    }
    m_calendar->move(place);
    m_calendar->show();
}

void DatePickerButton::choose(const QDate& day) {
    if (!day.isValid())
        return;
    QDate chosen = day;
    if (m_minimum.isValid() && chosen < m_minimum)
        chosen = m_minimum;
    if (m_maximum.isValid() && chosen > m_maximum)
        chosen = m_maximum;
    const QTimeZone zone = platform::Clock::timeZone();
    // With a minimum of 10 March, choosing 5 March for a moment at 14:30 in the user's zone gives
    // 10 March, 14:30 there.
    const QTime time = m_date.toTimeZone(zone).time();
    m_date = QDateTime(chosen, time, zone).toUTC();
    refreshText();
    emit dateChanged(m_date);
}

} // namespace shelvara

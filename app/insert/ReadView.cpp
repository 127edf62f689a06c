/*
 * Keeps a read status and two optional dates in step with a selector and two date pickers. A
 * choice made in the controls comes in through readStatusView, startedDateDidChange or
 * finishedDateDidChange, which store what changed and tell the weakly held delegate. Values from
 * the owner come in through configure, which calls no delegate itself. Both paths run applyBounds,
 * which derives the calendar limits from the stored status and dates, so these must be stored
 * before it is called.
 */
#include "app/insert/ReadView.h"

#include "app/insert/DatePickerButton.h"
#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Colors.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace shelvara {

ReadView::ReadView(QWidget* parent) : QWidget(parent) {
    // The view outlives no one who holds this handle: the selector is its child.
    m_selfHandle = std::shared_ptr<ReadStatusViewDelegate>(static_cast<ReadStatusViewDelegate*>(this),
                                                            [](ReadStatusViewDelegate*) {});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_readStatusView = new ReadStatusView(this);
    m_readStatusView->setBackgroundColor(Qt::transparent);
    m_readStatusView->selectedBackgroundColor = Colors::defaultTintColor();
    m_readStatusView->textColor = ReadStatusView::lightGrey();
    m_readStatusView->selectedTextColor = QColor(Qt::white);
    // Runs before setDelegate, so this selection cannot come back to readStatusView while the rows
    // and pickers do not exist yet.
    m_readStatusView->select(m_readStatusView->selected());
    m_readStatusView->setDelegate(m_selfHandle);
    layout->addWidget(m_readStatusView);
    // makeRow fills the picker pointer through its reference parameter, so both rows must be made
    // before the connections below and before configure.
    m_startedRow = makeRow(QStringLiteral("StartedDate"), m_startedPicker);
    m_finishedRow = makeRow(QStringLiteral("FinishedDate"), m_finishedPicker);
    layout->addWidget(m_startedRow);
    layout->addWidget(m_finishedRow);
    connect(m_startedPicker, &DatePickerButton::dateChanged, this,
            [this](const QDateTime& date) { startedDateDidChange(date); });
    connect(m_finishedPicker, &DatePickerButton::dateChanged, this,
            [this](const QDateTime& date) { finishedDateDidChange(date); });
    configure(ReadStatus::toRead, std::nullopt, std::nullopt);
}

ReadView::~ReadView() = default;

QWidget* ReadView::makeRow(const QString& titleKey, DatePickerButton*& picker) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(platform::Localized::string(titleKey), row);
    title->setFont(ScaledFont::system(19, QFont::DemiBold));
    layout->addWidget(title, 1);
    picker = new DatePickerButton(row);
    picker->setFont(ScaledFont::system(17));
    layout->addWidget(picker, 0, Qt::AlignRight);
    return row;
}

QDateTime ReadView::missingStart(const std::optional<QDateTime>& endDate) {
    // A book finished before today was not started today (a Goodreads export gives no start date).
    const QDateTime now = platform::Clock::now();
    // With now at 10 May 12:00, an end of 3 May gives 3 May; no end, or an end of 12 May, gives 10
    // May 12:00.
    return endDate && *endDate < now ? *endDate : now;
}

void ReadView::configure(ReadStatus readStatus, const std::optional<QDateTime>& startDate,
                         const std::optional<QDateTime>& endDate) {
    m_readStatusView->select(readStatus);
    m_readStatus = readStatus;
    m_startDate = startDate;
    m_endDate = endDate;
    const QDateTime now = platform::Clock::now();
    // The substitutes go to the pickers only; m_startDate and m_endDate stay empty. With no start
    // and an end of 3 May in the past, both pickers show 3 May.
    m_startedPicker->setDate(startDate.value_or(missingStart(endDate)));
    m_finishedPicker->setDate(endDate.value_or(now));
    applyBounds();
    m_startedRow->setVisible(readStatus != ReadStatus::toRead);
    m_finishedRow->setVisible(readStatus == ReadStatus::read);
}

void ReadView::applyBounds() {
    const QDate today = platform::Clock::today();
    // An invalid QDate stands for a missing date, which is why each comparison below checks
    // isValid first.
    const auto day = [](const std::optional<QDateTime>& date) {
        return date ? platform::Clock::day(*date) : QDate();
    };
    const QDate start = day(m_startDate);
    const QDate end = day(m_endDate);
    // Started: not after today, nor after the finished date of a book read. Finished: not before the
    // started date, nor after today. A stored date outside its bounds stays reachable as it is.
    QDate startMaximum = today;
    // The finished date limits the start only for a book read; one kept from an earlier choice
    // must not do so while its row is hidden.
    if (m_readStatus == ReadStatus::read && end.isValid() && end < startMaximum)
        startMaximum = end;
    if (start.isValid() && start > startMaximum)
        startMaximum = start;
    m_startedPicker->setDateRange(QDate(), startMaximum);
    // Stored dates in the wrong order widen both ranges. For a book read with start 5 May and end
    // 3 May, the latest start falls to 3 May and is raised to 5 May again, and the earliest finish
    // drops from 5 May to 3 May.
    QDate finishMinimum = start;
    if (finishMinimum.isValid() && end.isValid() && end < finishMinimum)
        finishMinimum = end;
    QDate finishMaximum = today;
    if (end.isValid() && end > finishMaximum)
        finishMaximum = end;
    m_finishedPicker->setDateRange(finishMinimum, finishMaximum);
}

void ReadView::readStatusView(ReadStatusView&, ReadStatus status) {
    auto delegate = m_delegate.lock();
    if (status == ReadStatus::reading || status == ReadStatus::read) {
        // Only missing dates are filled, so switching between statuses keeps the dates already
        // there.
        if (!m_startDate) {
            m_startDate = missingStart(m_endDate);
            if (delegate)
                delegate->didChangeStartedDate(m_startDate);
        }
    }
    if (status == ReadStatus::read && !m_endDate) {
        m_endDate = platform::Clock::now();
        if (delegate)
            delegate->didChangeFinishedDate(m_endDate);
    }
    // The view already shows the new status and dates when the delegate hears of the status.
    configure(status, m_startDate, m_endDate);
    if (delegate)
        delegate->didChangeReadStatus(status);
}

void ReadView::startedDateDidChange(const QDateTime& date) {
    m_startDate = date;
    m_startedPicker->setDate(date);
    // The finished calendar's earliest day follows the new start: choosing 5 May rules out a
    // finish on 4 May, unless such a date is already stored.
    applyBounds();
    if (auto delegate = m_delegate.lock())
        delegate->didChangeStartedDate(date);
}

void ReadView::finishedDateDidChange(const QDateTime& date) {
    m_endDate = date;
    m_finishedPicker->setDate(date);
    applyBounds();
    if (auto delegate = m_delegate.lock())
        delegate->didChangeFinishedDate(date);
}

} // namespace shelvara

#pragma once
// The reading section of the book form: the read status selector (to read, reading, read) above the
// started and finished dates. The rows follow the status: none for to read, the started date for
// reading, both for read. Choosing reading or read fills a missing started date (and for read a missing
// finished date) with the current moment and reports it before the status; going back hides rows without
// clearing their dates. The calendars keep the started date on or before the finished one, and both on
// or before today.

#include "app/insert/ReadViewDelegate.h"
#include "app/shell/controls/ReadStatusView.h"

#include <QDateTime>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

namespace shelvara {

class DatePickerButton;

class ReadView : public QWidget, public ReadStatusViewDelegate {
    Q_OBJECT
public:
    explicit ReadView(QWidget* parent = nullptr);
    ~ReadView() override;

    ReadStatusView* readStatusView() const { return m_readStatusView; }
    QWidget* startedDateContainerView() const { return m_startedRow; }
    QWidget* finishedDateContainerView() const { return m_finishedRow; }
    DatePickerButton* startedDatePicker() const { return m_startedPicker; }
    DatePickerButton* finishedDatePicker() const { return m_finishedPicker; }

    std::optional<ReadStatus> readStatus() const { return m_readStatus; }
    const std::optional<QDateTime>& startDate() const { return m_startDate; }
    const std::optional<QDateTime>& endDate() const { return m_endDate; }
    void setDelegate(std::weak_ptr<ReadViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // Shows the status and the dates; an absent date shows the current moment without being kept.
    void configure(ReadStatus readStatus, const std::optional<QDateTime>& startDate,
                   const std::optional<QDateTime>& endDate);

    // ReadStatusViewDelegate: the reader chose a status.
    void readStatusView(ReadStatusView& view, ReadStatus status) override;
    // The reader chose a day in one of the calendars.
    void startedDateDidChange(const QDateTime& date);
    void finishedDateDidChange(const QDateTime& date);

private:
    // The day a missing started date stands for: now, or the finished date when that lies before now.
    static QDateTime missingStart(const std::optional<QDateTime>& endDate);
    void applyBounds();
    QWidget* makeRow(const QString& titleKey, DatePickerButton*& picker);

    ReadStatusView* m_readStatusView = nullptr;
    QWidget* m_startedRow = nullptr;
    QWidget* m_finishedRow = nullptr;
    DatePickerButton* m_startedPicker = nullptr;
    DatePickerButton* m_finishedPicker = nullptr;
    std::optional<ReadStatus> m_readStatus;
    std::optional<QDateTime> m_startDate;
    std::optional<QDateTime> m_endDate;
    std::weak_ptr<ReadViewDelegate> m_delegate;
    // The selector's delegate is this view, held through a handle that does not own it.
    std::shared_ptr<ReadStatusViewDelegate> m_selfHandle;
};

} // namespace shelvara

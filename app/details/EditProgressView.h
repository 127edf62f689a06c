#pragma once
// The reading-progress panel of the details screen: the read status (three buttons), the current page
// (typed or dragged on a slider, never beyond the page count), the days reading started and finished, and a
// collapsible "Statistics" row over the reading chart. It keeps a copy of what it shows, reports every
// change of the reader to its delegate (after its own state changed) and is told the stored values by the
// details presenter; it never reads or writes the book.
//
// Dates are chosen in a calendar that opens under the date's field. They are kept in order: the start is
// never after the finish, and neither is after today; a field that is empty when the reader opens it
// takes the present moment first (within the same bounds).

#include "app/details/EditProgressViewDelegate.h"
#include "app/details/EditProgressViewProtocol.h"
#include "app/shell/controls/ReadStatusView.h"
#include "kit/services/UserCalendar.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPushButton;

namespace shelvara {

class CustomSlider;
class ProgressDetailsView;

class EditProgressView : public QWidget, public EditProgressViewProtocol, public ReadStatusViewDelegate {
    Q_OBJECT
public:
    enum class DateField { started, finished };

    explicit EditProgressView(QWidget* parent = nullptr);
    ~EditProgressView() override;

    // The clock of "today" and the zone and locale of the dates shown.
    void setCalendar(UserCalendar calendar);
    const UserCalendar& calendar() const { return m_calendar; }
    void setDelegate(std::weak_ptr<EditProgressViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // Parts, for the screen and tests.
    ReadStatusView* readStatusView() const { return m_readStatusView; }
    QLineEdit* pagesTextField() const { return m_pagesTextField; }
    QLabel* totalPagesLabel() const { return m_totalPagesLabel; }
    CustomSlider* progressSlider() const { return m_progressSlider; }
    QWidget* statisticsShowMoreContainerView() const { return m_statisticsRow; }
    QLabel* statisticsShowMoreLabel() const { return m_statisticsLabel; }
    QLabel* statisticsShowMoreImageView() const { return m_statisticsArrow; }
    QWidget* statisticsShowMoreBottomSeparatorView() const { return m_statisticsSeparator; }
    QWidget* progressDetailsContainerView() const { return m_progressDetailsContainer; }
    ProgressDetailsView* progressDetailsView() const { return m_progressDetailsView; }
    QWidget* dateContainerView() const { return m_dateContainer; }
    QWidget* startedDateContainerView() const { return m_startedRow; }
    QWidget* finishedDateContainerView() const { return m_finishedRow; }
    QPushButton* startedDateTextField() const { return m_startedField; }
    QPushButton* finishedDateTextField() const { return m_finishedField; }
    // The calendar of a date field, made on first use.
    QCalendarWidget* datePicker(DateField field);

    // What the panel shows.
    std::optional<QDateTime> startDate() const { return m_startDate; }
    std::optional<QDateTime> endDate() const { return m_endDate; }
    ReadStatus readStatus() const { return m_readStatus; }
    qint64 value() const { return m_value; }
    qint64 maxValue() const { return m_maxValue; }
    bool isShowingStatistics() const { return m_isShowingStatistics; }
    void setShowingStatistics(bool showing);

    // EditProgressViewProtocol
    void setReadStatus(ReadStatus status) override;
    void setValue(qint64 value, qint64 maxValue) override;
    void setDates(const std::optional<QDateTime>& startDate,
                  const std::optional<QDateTime>& endDate) override;
    void setChartData(const QList<ChartDataEntry>& entries) override;
    void reloadChart() override;

    // The reader's actions.
    // The slider moved to the page: kept within 0 and the page count, shown and reported.
    void updateValue(qint64 page);
    // The page field's text changed: a number within 0 and the page count is kept and reported.
    void pagesTextDidChange(const QString& text);
    void statisticsShowMoreDidTap();
    // A date field was opened: an empty date becomes the present moment (reported), the calendar gets its
    // bounds and the chosen date.
    void beginEditing(DateField field);
    // A day was chosen in a calendar; it is kept within the bounds, shown and reported.
    void datePickerDidChange(DateField field, const QDate& day);
    void readStatusView(ReadStatusView& view, ReadStatus status) override;
    // Ends typing in the page field; returns whether the field let go.
    bool resignFirstResponder();

    // The latest day a start may be (the finish, never after today) and the range of a finish (from the
    // start to today).
    QDate startDateMaximum() const;
    std::optional<QDate> finishDateMinimum() const;
    QDate finishDateMaximum() const;
    // Whether the page field may hold the text: digits only, and a number from 0 to the page count; the
    // empty text is accepted.
    static bool acceptsPageText(const QString& text, qint64 maxValue);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupView();
    void showDate(DateField field);
    void applyStatusVisibility();
    QDateTime boundedStart(const QDateTime& candidate) const;
    QDateTime boundedFinish(const QDateTime& candidate) const;
    void report(const std::function<void(EditProgressViewDelegate&)>& call);

    UserCalendar m_calendar;
    std::weak_ptr<EditProgressViewDelegate> m_delegate;
    std::shared_ptr<ReadStatusViewDelegate> m_statusForwarder;

    ReadStatusView* m_readStatusView = nullptr;
    QLineEdit* m_pagesTextField = nullptr;
    QLabel* m_totalPagesLabel = nullptr;
    CustomSlider* m_progressSlider = nullptr;
    QWidget* m_statisticsRow = nullptr;
    QLabel* m_statisticsLabel = nullptr;
    QLabel* m_statisticsArrow = nullptr;
    QWidget* m_statisticsSeparator = nullptr;
    QWidget* m_progressDetailsContainer = nullptr;
    ProgressDetailsView* m_progressDetailsView = nullptr;
    QWidget* m_dateContainer = nullptr;
    QWidget* m_startedRow = nullptr;
    QWidget* m_finishedRow = nullptr;
    QLabel* m_startedTitle = nullptr;
    QLabel* m_finishedTitle = nullptr;
    QPushButton* m_startedField = nullptr;
    QPushButton* m_finishedField = nullptr;
    QPointer<QCalendarWidget> m_startedPicker;
    QPointer<QCalendarWidget> m_finishedPicker;

    std::optional<QDateTime> m_startDate;
    std::optional<QDateTime> m_endDate;
    ReadStatus m_readStatus = ReadStatus::toRead;
    bool m_isShowingStatistics = false;
    qint64 m_value = 0;
    qint64 m_maxValue = 0;
    bool m_settingSlider = false;
};

} // namespace shelvara

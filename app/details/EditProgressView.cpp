/*
 * Runs the panel where a reader edits progress in a book: status, current page by field or slider,
 * fold-out statistics, and started and finished dates. Values come in through setValue,
 * setReadStatus, setDates and setCalendar; changes by the user are stored in the panel first and
 * then go out through report to a weakly held delegate. Field and slider share one page value and
 * one maximum. The two dates limit each other and are also limited by the present moment, with
 * days counted by the calendar that setCalendar supplies.
 */
#include "app/details/EditProgressView.h"

#include "app/details/DetailsTextFormat.h"
#include "app/details/ProgressDetailsView.h"
#include "app/shell/controls/CustomSlider.h"
#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <limits>

namespace shelvara {

namespace {

QString editorText(const char* key) {
    return platform::Localized::string(QString::fromLatin1(key));
}

// The page field takes what acceptsPageText accepts, keystroke by keystroke and paste by paste.
class PageValidator : public QValidator {
public:
    // The maximum is read from the panel at each validation, so a new page total applies to the
    // next keystroke without touching the validator.
    explicit PageValidator(const EditProgressView* view) : QValidator(nullptr), m_view(view) {}
    State validate(QString& input, int&) const override {
        // Intermediate is not used: the line edit refuses an edit judged Invalid, so a number
        // above the maximum cannot be typed even in passing.
        return EditProgressView::acceptsPageText(input, m_view->maxValue()) ? Acceptable : Invalid;
    }

private:
    const EditProgressView* m_view;
};

// The selector's choices reach the panel through this, as the selector holds its delegate weakly.
class StatusForwarder : public ReadStatusViewDelegate {
public:
    explicit StatusForwarder(EditProgressView* view) : m_view(view) {}
    void readStatusView(ReadStatusView& selector, ReadStatus status) override {
        if (m_view)
            m_view->readStatusView(selector, status);
    }

private:
    // A QPointer turns null when the panel is destroyed, so a forwarder that something still holds
    // then does nothing.
    QPointer<EditProgressView> m_view;
};

QLabel* makeTitle(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    // Plain text keeps a title containing characters such as "<" from being rendered as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ScaledFont::system(15, QFont::Medium));
    return label;
}

} // namespace

EditProgressView::EditProgressView(QWidget* parent) : QWidget(parent) {
    setupView();
}

// The pickers are created without a parent, so Qt's child cleanup does not reach them and they are
// deleted here. A picker that was not opened, or is already gone, is a null QPointer, and deleting
// null does nothing.
EditProgressView::~EditProgressView() {
    delete m_startedPicker.data();
    delete m_finishedPicker.data();
}

// Both date texts depend on the calendar's locale and time zone, so they are written again. The
// stored moments stay the same, though a moment near midnight may now show as another day.
void EditProgressView::setCalendar(UserCalendar calendar) {
    m_calendar = std::move(calendar);
    showDate(DateField::started);
    showDate(DateField::finished);
}

void EditProgressView::setupView() {
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);

    m_readStatusView = new ReadStatusView(this);
    m_readStatusView->setBackgroundColor(Qt::transparent);
    m_readStatusView->selectedBackgroundColor = Colors::defaultTintColor();
    m_readStatusView->textColor = ReadStatusView::lightGrey();
    m_readStatusView->selectedTextColor = QColor(Qt::white);
    m_readStatusView->select(m_readStatusView->selected());
    // The panel has to keep this shared pointer, because the selector's weak hold would let the
    // forwarder die at the end of setupView and the choices would no longer arrive.
    m_statusForwarder = std::make_shared<StatusForwarder>(this);
    m_readStatusView->setDelegate(m_statusForwarder);
    layout->addWidget(m_readStatusView);

    auto* pagesRow = new QHBoxLayout;
    pagesRow->setSpacing(8);
    m_pagesTextField = new QLineEdit(QStringLiteral("0"), this);
    m_pagesTextField->setObjectName(QStringLiteral("pagesTextField"));
    auto* validator = new PageValidator(this);
    // setValidator does not take ownership, so the field is made the parent. The field is a child
    // of the panel, which keeps the validator from outliving the view it points to.
    validator->setParent(m_pagesTextField);
    m_pagesTextField->setValidator(validator);
    m_pagesTextField->setFont(ScaledFont::system(48, QFont::DemiBold));
    m_pagesTextField->setFrame(false);
    m_pagesTextField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pagesTextField->setInputMethodHints(Qt::ImhDigitsOnly);
    m_pagesTextField->setMaximumWidth(170);
    // textEdited fires for the user's typing but not for setText, so the writes in setValue and
    // updateValue do not come back as edits.
    connect(m_pagesTextField, &QLineEdit::textEdited, this,
            [this](const QString& edited) { pagesTextDidChange(edited); });
    connect(m_pagesTextField, &QLineEdit::returnPressed, this, [this] { resignFirstResponder(); });
    m_totalPagesLabel = new QLabel(this);
    m_totalPagesLabel->setTextFormat(Qt::PlainText);
    m_totalPagesLabel->setFont(ScaledFont::system(16));
    m_totalPagesLabel->setText(
        platform::Localized::format(QStringLiteral("OfNPagesRead"), {QStringLiteral("0")}));
    pagesRow->addWidget(m_pagesTextField, 1);
    pagesRow->addWidget(m_totalPagesLabel, 1, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addLayout(pagesRow);

    m_progressSlider = new CustomSlider(this);
    // The range is set before the connection is made, so this first setup reports no page.
    m_progressSlider->setRange(0, 0);
    connect(m_progressSlider, &QSlider::valueChanged, this, [this](int sliderValue) {
        // While setValue moves the slider the flag is set and nothing is reported; any other
        // movement counts as the user's change.
        if (!m_settingSlider)
            updateValue(sliderValue);
    });
    layout->addWidget(m_progressSlider);

    m_statisticsRow = new QWidget(this);
    m_statisticsRow->setObjectName(QStringLiteral("statisticsShowMoreContainerView"));
    m_statisticsRow->setCursor(Qt::PointingHandCursor);
    // The row is a plain widget without a click signal, so eventFilter watches its mouse releases
    // instead.
    m_statisticsRow->installEventFilter(this);
    auto* statisticsLayout = new QHBoxLayout(m_statisticsRow);
    statisticsLayout->setContentsMargins(0, 6, 0, 6);
    m_statisticsLabel = makeTitle(editorText("Statistics"), m_statisticsRow);
    m_statisticsArrow = new QLabel(m_statisticsRow);
    statisticsLayout->addWidget(m_statisticsLabel, 1);
    statisticsLayout->addWidget(m_statisticsArrow);
    layout->addWidget(m_statisticsRow);

    m_statisticsSeparator = new QWidget(this);
    m_statisticsSeparator->setFixedHeight(1);
    m_statisticsSeparator->setAutoFillBackground(true);
    QPalette separatorPalette = m_statisticsSeparator->palette();
    separatorPalette.setColor(QPalette::Window, QColor(142, 142, 147, 80));
    m_statisticsSeparator->setPalette(separatorPalette);
    layout->addWidget(m_statisticsSeparator);

    m_progressDetailsContainer = new QWidget(this);
    auto* detailsLayout = new QVBoxLayout(m_progressDetailsContainer);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    m_progressDetailsView = new ProgressDetailsView(m_progressDetailsContainer);
    detailsLayout->addWidget(m_progressDetailsView);
    layout->addWidget(m_progressDetailsContainer);

    m_dateContainer = new QWidget(this);
    auto* dates = new QVBoxLayout(m_dateContainer);
    dates->setContentsMargins(0, 0, 0, 0);
    dates->setSpacing(4);
    // Builds one date row and hands the label and button back through the reference parameters.
    // The click handler copies the field it belongs to, because it runs long after setupView has
    // returned.
    const auto makeRow = [this, dates](const QString& title, QLabel*& titleLabel, QPushButton*& field,
                                       DateField which) {
        auto* row = new QWidget(m_dateContainer);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        titleLabel = makeTitle(title, row);
        field = new QPushButton(row);
        field->setFlat(true);
        field->setCursor(Qt::PointingHandCursor);
        QFont italic = ScaledFont::system(14);
        italic.setItalic(true);
        field->setFont(italic);
        connect(field, &QPushButton::clicked, this, [this, which] { beginEditing(which); });
        rowLayout->addWidget(titleLabel, 1);
        rowLayout->addWidget(field);
        dates->addWidget(row);
        return row;
    };
    m_startedRow = makeRow(editorText("StartedDate"), m_startedTitle, m_startedField, DateField::started);
    m_finishedRow =
        makeRow(editorText("FinishedDate"), m_finishedTitle, m_finishedField, DateField::finished);
    layout->addWidget(m_dateContainer);

    // These calls touch the widgets built above, so they come last. They bring the panel to its
    // starting state: statistics folded, placeholders for both dates, and rows matching the
    // current status.
    setShowingStatistics(false);
    setDates(std::nullopt, std::nullopt);
    applyStatusVisibility();
}

QSize EditProgressView::sizeHint() const {
    // The preferred width is fixed at 360 while the height follows the layout, so it changes as
    // the statistics and date rows are shown or hidden.
    return QSize(360, QWidget::sizeHint().height());
}

void EditProgressView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the antialiased edge inside the widget. The corners outside the
    // 16-point rounding stay unpainted, so whatever lies behind shows there.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(card, palette().color(QPalette::Base));
}

bool EditProgressView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_statisticsRow && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press that starts on the row still delivers its release here when the pointer has left
        // it, so the position is checked: dragging off before letting go cancels the tap.
        if (mouse->button() == Qt::LeftButton &&
            m_statisticsRow->rect().contains(mouse->position().toPoint())) {
            statisticsShowMoreDidTap();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditProgressView::report(const std::function<void(EditProgressViewDelegate&)>& call) {
    // Locking keeps the delegate alive for the whole call. When it is already gone the change
    // stays in the panel and nobody is told.
    if (auto delegate = m_delegate.lock())
        call(*delegate);
}

// Pages
// -----------------------------------------------------------------------------------------------------------

bool EditProgressView::acceptsPageText(const QString& text, qint64 maxValue) {
    // The digits are checked by hand because toLongLong would also take a sign or surrounding
    // spaces, such as "+5". Digits of other scripts are refused too.
    for (const QChar character : text)
        if (character < QLatin1Char('0') || character > QLatin1Char('9'))
            return false;
    // Empty text has to pass so that the field can be cleared before a new number is typed;
    // toLongLong would report it as a failure.
    if (text.isEmpty())
        return true;
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    // With a maximum of 320, "320" and "032" pass and "321" does not. A number too long for 64
    // bits leaves ok false and is refused as well.
    return ok && number >= 0 && number <= maxValue;
}

// Takes the page and total from outside and shows them in field, label and slider without
// reporting anything to the delegate.
void EditProgressView::setValue(qint64 value, qint64 maxValue) {
    m_value = value;
    m_maxValue = maxValue;
    m_pagesTextField->setText(QString::number(value));
    m_totalPagesLabel->setText(
        platform::Localized::format(QStringLiteral("OfNPagesRead"), {QString::number(maxValue)}));
    // The flag must cover setRange as well as setValue. With the slider at 300 and a new maximum
    // of 200, setRange alone pulls it to 200 and emits valueChanged, which would otherwise be
    // reported as the user's page.
    m_settingSlider = true;
    const auto clampInt = [](qint64 number) {
        // The slider counts in int while pages are 64-bit. Larger numbers are pinned to the int
        // limit for the slider only, and negative ones to 0; the field and label keep the full
        // number.
        return int(std::clamp<qint64>(number, 0, std::numeric_limits<int>::max()));
    };
    m_progressSlider->setRange(0, clampInt(maxValue));
    m_progressSlider->setValue(clampInt(value));
    m_settingSlider = false;
}

void EditProgressView::updateValue(qint64 page) {
    // The inner max keeps the upper bound from falling below 0, as std::clamp requires. With a
    // maximum of 320, page 400 becomes 320; with a maximum of 0 or less, the page is 0.
    m_value = std::clamp<qint64>(page, 0, std::max<qint64>(0, m_maxValue));
    m_pagesTextField->setText(QString::number(m_value));
    // The callback carries its own copy, so the reported page stays the same even if the delegate
    // sets a new value during the call.
    const qint64 reported = m_value;
    report([reported](EditProgressViewDelegate& delegate) { delegate.didChangeCurrentPage(reported); });
}

// Handles typing in the field. The text itself is not rewritten, so the cursor stays put and "032"
// remains as typed while 32 is stored and reported.
void EditProgressView::pagesTextDidChange(const QString& text) {
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok, 10);
    // An emptied field fails the conversion and ends here, so the last valid page stays stored and
    // no change is reported while the user retypes.
    if (!ok || number < 0 || number > m_maxValue)
        return;
    m_value = number;
    report([number](EditProgressViewDelegate& delegate) { delegate.didChangeCurrentPage(number); });
}

bool EditProgressView::resignFirstResponder() {
    const bool had = m_pagesTextField->hasFocus();
    m_pagesTextField->clearFocus();
    return had || !m_pagesTextField->hasFocus();
}

// Statistics
// -----------------------------------------------------------------------------------------------------------

void EditProgressView::statisticsShowMoreDidTap() {
    setShowingStatistics(!m_isShowingStatistics);
}

void EditProgressView::setShowingStatistics(bool showing) {
    m_isShowingStatistics = showing;
    m_statisticsSeparator->setVisible(showing);
    m_progressDetailsContainer->setVisible(showing);
    // The arrow is a pixmap drawn in the text colour of this moment, so it has to be made anew at
    // each fold or unfold.
    const QColor arrow = palette().color(QPalette::WindowText);
    m_statisticsArrow->setPixmap(
        Icons::icon(showing ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), arrow)
            .pixmap(QSize(16, 16)));
}

void EditProgressView::setChartData(const QList<ChartDataEntry>& entries) {
    // This only stores the entries; reloadChart is the separate step that follows once they are in
    // place.
    m_progressDetailsView->chartData = entries;
}

void EditProgressView::reloadChart() {
    m_progressDetailsView->reloadChart();
}

// Read status
// -----------------------------------------------------------------------------------------------------------

void EditProgressView::readStatusView(ReadStatusView&, ReadStatus status) {
    // Handles a choice made in the selector. Reading fills a missing start date, read fills a
    // missing start and finish, and dates already present are kept. The dates are reported before
    // the status.
    m_readStatus = status;
    std::optional<QDateTime> filledStart;
    std::optional<QDateTime> filledFinish;
    if ((status == ReadStatus::reading || status == ReadStatus::read) && !m_startDate) {
        m_startDate = boundedStart(m_calendar.now());
        filledStart = m_startDate;
    }
    if (status == ReadStatus::read && !m_endDate) {
        // The start is filled first because boundedFinish reads it, so the new finish cannot fall
        // before it. If only a finish existed, boundedStart has already held the new start at or
        // before that finish.
        m_endDate = boundedFinish(m_calendar.now());
        filledFinish = m_endDate;
    }
    // Both dates are settled before the first report, and the copies keep what was filled in even
    // if the delegate changes the stored dates while being told.
    if (filledStart)
        report(
            [filledStart](EditProgressViewDelegate& delegate) { delegate.didChangeStartDate(filledStart); });
    if (filledFinish)
        report([filledFinish](EditProgressViewDelegate& delegate) {
            delegate.didChangeFinishDate(filledFinish);
        });
    setDates(m_startDate, m_endDate);
    report([status](EditProgressViewDelegate& delegate) { delegate.didChangeReadStatus(status); });
}

void EditProgressView::setReadStatus(ReadStatus status) {
    m_readStatus = status;
    m_readStatusView->select(status);
    applyStatusVisibility();
}

// Shows no dates for a book still to be read, both for one that is read, and only the start for
// any other status. It reads m_readStatus, which must be set beforehand.
void EditProgressView::applyStatusVisibility() {
    m_dateContainer->setVisible(m_readStatus != ReadStatus::toRead);
    m_startedRow->setVisible(m_readStatus != ReadStatus::toRead);
    m_finishedRow->setVisible(m_readStatus == ReadStatus::read);
}

// Dates
// -----------------------------------------------------------------------------------------------------------

QDate EditProgressView::startDateMaximum() const {
    const QDate today = m_calendar.day(m_calendar.now());
    if (m_endDate && m_endDate->isValid())
        return std::min(m_calendar.day(*m_endDate), today);
    return today;
}

// Without a valid start there is no lower limit, and beginEditing then falls back to the first day
// of year 1.
std::optional<QDate> EditProgressView::finishDateMinimum() const {
    if (m_startDate && m_startDate->isValid())
        return m_calendar.day(*m_startDate);
    return std::nullopt;
}

QDate EditProgressView::finishDateMaximum() const {
    return m_calendar.day(m_calendar.now());
}

// The picker limits whole days, and this limits the moment within the day. For a finish on 4 March
// at 09:00, a start chosen as 4 March at 14:00 is pulled back to 09:00, so the start does not pass
// the finish.
QDateTime EditProgressView::boundedStart(const QDateTime& candidate) const {
    QDateTime bounded = std::min(candidate, m_calendar.now());
    if (m_endDate && m_endDate->isValid())
        bounded = std::min(bounded, *m_endDate);
    return bounded;
}

QDateTime EditProgressView::boundedFinish(const QDateTime& candidate) const {
    QDateTime bounded = std::min(candidate, m_calendar.now());
    // The start is applied after the limit to the present and therefore wins: a start later than
    // now yields a finish equal to that start.
    if (m_startDate && m_startDate->isValid())
        bounded = std::max(bounded, *m_startDate);
    return bounded;
}

// Stores the dates as given, without bounding or reporting them; the callers that need bounds
// apply boundedStart or boundedFinish first.
void EditProgressView::setDates(const std::optional<QDateTime>& startDate,
                                const std::optional<QDateTime>& endDate) {
    m_startDate = startDate;
    m_endDate = endDate;
    showDate(DateField::started);
    showDate(DateField::finished);
}

void EditProgressView::showDate(DateField field) {
    QPushButton* button = field == DateField::started ? m_startedField : m_finishedField;
    const std::optional<QDateTime>& date = field == DateField::started ? m_startDate : m_endDate;
    QPalette palette = button->palette();
    if (date && date->isValid()) {
        button->setText(DetailsTextFormat::longDate(*date, m_calendar.locale(), m_calendar.timeZone()));
        palette.setColor(QPalette::ButtonText, Colors::label());
    } else {
        button->setText(
            editorText(field == DateField::started ? "StartedDatePlaceholder" : "FinishedDatePlaceholder"));
        palette.setColor(QPalette::ButtonText, QColor(Qt::lightGray).darker(115));
    }
    button->setPalette(palette);
    QPointer<QCalendarWidget>& picker = field == DateField::started ? m_startedPicker : m_finishedPicker;
    // A picker that exists is kept in step, on today when there is no valid date. Selecting in
    // code emits neither clicked nor activated, so this does not loop back into
    // datePickerDidChange.
    if (picker)
        picker->setSelectedDate(m_calendar.day(date && date->isValid() ? *date : m_calendar.now()));
}

// Creates the picker on first use and returns the same one afterwards. As a popup it closes by
// itself when the user clicks elsewhere.
QCalendarWidget* EditProgressView::datePicker(DateField field) {
    QPointer<QCalendarWidget>& picker = field == DateField::started ? m_startedPicker : m_finishedPicker;
    if (!picker) {
        picker = new QCalendarWidget;
        picker->setWindowFlags(Qt::Popup);
        picker->setGridVisible(false);
        picker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        connect(picker, &QCalendarWidget::clicked, this, [this, field](const QDate& day) {
            datePickerDidChange(field, day);
            if (auto* shown = datePicker(field))
                shown->hide();
        });
        // clicked comes from the mouse, activated from Return or a double click, so both are
        // needed for keyboard users to choose a day.
        connect(picker, &QCalendarWidget::activated, this, [this, field](const QDate& day) {
            datePickerDidChange(field, day);
            if (auto* shown = datePicker(field))
                shown->hide();
        });
    }
    return picker;
}

void EditProgressView::beginEditing(DateField field) {
    QCalendarWidget* picker = datePicker(field);
    if (field == DateField::started) {
        // The limits are set at each opening, since they depend on the other date and on today,
        // and before the selection, which must lie within them.
        picker->setDateRange(QDate(1, 1, 1), startDateMaximum());
        // Opening the picker on an empty date already counts as an entry: the present moment,
        // bounded by the finish, is stored, shown and reported before a day is picked.
        if (!m_startDate) {
            m_startDate = boundedStart(m_calendar.now());
            showDate(field);
            const std::optional<QDateTime> date = m_startDate;
            report([date](EditProgressViewDelegate& delegate) { delegate.didChangeStartDate(date); });
        }
        picker->setSelectedDate(m_calendar.day(*m_startDate));
    } else {
        picker->setDateRange(finishDateMinimum().value_or(QDate(1, 1, 1)), finishDateMaximum());
        if (!m_endDate) {
            m_endDate = boundedFinish(m_calendar.now());
            showDate(field);
            const std::optional<QDateTime> date = m_endDate;
            report([date](EditProgressViewDelegate& delegate) { delegate.didChangeFinishDate(date); });
        }
        picker->setSelectedDate(m_calendar.day(*m_endDate));
    }
    QPushButton* anchor = field == DateField::started ? m_startedField : m_finishedField;
    // The popup needs a visible button to stand under. If the panel or the row is hidden, the date
    // and the picker are still prepared but nothing is shown.
    if (isVisible() && anchor->isVisible()) {
        picker->adjustSize();
        // Lines up the right edges: a button 120 wide and a picker 300 wide give an offset of
        // -180. adjustSize has to run first so that the width is the final one.
        const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() - picker->width(), anchor->height()));
        picker->move(below);
        picker->show();
        picker->setFocus();
    }
}

void EditProgressView::datePickerDidChange(DateField field, const QDate& day) {
    if (!day.isValid())
        return;
    const std::optional<QDateTime>& current = field == DateField::started ? m_startDate : m_endDate;
    // The chosen day keeps the time of day the date had (or the present time of day).
    const QDateTime reference =
        (current && current->isValid() ? *current : m_calendar.now()).toTimeZone(m_calendar.timeZone());
    // A date of 3 March 21:15 moved to 5 March becomes 5 March 21:15. The bounding below may still
    // change that time: if it is now 18:00 on 5 March, the result is 18:00.
    const QDateTime chosen(day, reference.time(), m_calendar.timeZone());
    if (field == DateField::started) {
        m_startDate = boundedStart(chosen);
        showDate(field);
        const std::optional<QDateTime> date = m_startDate;
        report([date](EditProgressViewDelegate& delegate) { delegate.didChangeStartDate(date); });
    } else {
        m_endDate = boundedFinish(chosen);
        showDate(field);
        const std::optional<QDateTime> date = m_endDate;
        report([date](EditProgressViewDelegate& delegate) { delegate.didChangeFinishDate(date); });
    }
}

} // namespace shelvara

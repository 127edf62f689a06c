/*
 * Wraps a line edit, a cancel button and a leading icon, and turns their events into the bar's own
 * signals. Typing, Return and cancel clicks are connected directly, while focus and Esc are caught
 * by an event filter on the field. The loading flag and the timer's frame counter together decide
 * which icon updateIcon draws.
 */
#include "platform/ui/SearchBar.h"

#include "platform/core/Localized.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

namespace platform {

namespace {

QIcon magnifierIcon(const QColor& color) {
    QPixmap pixmap(32, 32);
    // A new pixmap's contents are undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(5, 5, 16, 16));
    painter.drawLine(QPointF(19, 19), QPointF(27, 27));
    return QIcon(pixmap);
}

QIcon spinnerIcon(const QColor& color, int frame) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3.2, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and grow counterclockwise, so the minus sign turns the
    // arc clockwise. Frame 3 starts at -90 degrees, the bottom of the circle; the 270 degree sweep
    // leaves a quarter open, which makes the turning visible.
    painter.drawArc(QRectF(6, 6, 20, 20), -frame * 30 * 16, 270 * 16);
    return QIcon(pixmap);
}

} // namespace

SearchBar::SearchBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("searchBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setClearButtonEnabled(true);
    m_field->setPlaceholderText(Localized::string(QStringLiteral("Search")));
    m_field->setMinimumWidth(160);
    m_iconAction = m_field->addAction(magnifierIcon(QColor(142, 142, 147)), QLineEdit::LeadingPosition);
    // Key and focus events go to the field, not to this widget, so they have to be watched there.
    m_field->installEventFilter(this);
    layout->addWidget(m_field, 1);
    m_cancel = new QToolButton(this);
    m_cancel->setAutoRaise(true);
    m_cancel->setText(Localized::string(QStringLiteral("Cancel")));
    m_cancel->setVisible(false);
    layout->addWidget(m_cancel);
    m_spinTimer = new QTimer(this);
    m_spinTimer->setInterval(80);
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make a full circle, so going from 11 back to 0 shows no jump.
        // At 80 ms a step, one turn takes 960 ms.
        m_spinFrame = (m_spinFrame + 1) % 12;
        updateIcon();
    });
    // textEdited, unlike textChanged, stays quiet when setText or clear changes the text in code.
    connect(m_field, &QLineEdit::textEdited, this, &SearchBar::textDidChange);
    connect(m_field, &QLineEdit::returnPressed, this, &SearchBar::searchButtonClicked);
    connect(m_cancel, &QToolButton::clicked, this, &SearchBar::cancelButtonClicked);
    // Giving the bar the focus gives it to the field.
    setFocusProxy(m_field);
}

QString SearchBar::text() const {
    return m_field->text();
}

QString SearchBar::trimmedText() const {
    const QString text = m_field->text();
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    // Stopping at start keeps blank text from crossing over: two spaces give start 2 and end 2, so
    // an empty result. For a space, a tab, "ab" and a space, start is 2 and end is 4, which leaves
    // "ab".
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

void SearchBar::setText(const QString& text) {
    m_field->setText(text);
}

QString SearchBar::placeholder() const {
    return m_field->placeholderText();
}

void SearchBar::setPlaceholder(const QString& placeholder) {
    m_field->setPlaceholderText(placeholder);
}

void SearchBar::setShowsCancelButton(bool shows) {
    m_showsCancel = shows;
    m_cancel->setVisible(shows);
}

void SearchBar::setFieldBackgroundColor(const QColor& color) {
    m_fieldBackground = color;
    // Starts from the field's current palette, so that its other colours stay.
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, color);
    m_field->setPalette(palette);
}

void SearchBar::setLoading(bool loading) {
    m_loading = loading;
    // The frame is not reset, so the spinner goes on from where it last stopped.
    if (loading)
        m_spinTimer->start();
    else
        m_spinTimer->stop();
    updateIcon();
}

void SearchBar::updateIcon() {
    const QColor grey(142, 142, 147);
    m_iconAction->setIcon(m_loading ? spinnerIcon(grey, m_spinFrame) : magnifierIcon(grey));
}

void SearchBar::focus() {
    m_field->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it.
    m_field->selectAll();
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field) {
        // Only observed: the event goes on, so the field still takes the focus as usual.
        if (event->type() == QEvent::FocusIn)
            emit editingStarted();
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Esc gives up the search: its text goes with the results (cleared in code, so not reported
            // as typing). With no text to give up, Esc goes on to the window (a sheet closes on it).
            const bool searched = !m_field->text().isEmpty();
            // The test above has to come before this, since the field is empty afterwards. A click
            // on the cancel button sends the same signal but leaves the text, so a listener that
            // wants it gone must clear it.
            m_field->clear();
            emit cancelButtonClicked();
            return searched;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform

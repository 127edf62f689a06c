#include "app/shell/window/NoticeBanner.h"

#include "platform/core/Localized.h"
#include "platform/core/TerminationSignals.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/SheetWindow.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace shelvara {

NoticeBanner::NoticeBanner(QWidget* mainWindow) : QFrame(mainWindow), m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("noticeBanner"));
    setAccessibleName(platform::Localized::string(QStringLiteral("NoticeTitle")));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setStyleSheet(
        QStringLiteral("#noticeBanner { background: #3a2323; border: 1px solid #b3261e; border-radius: 8px; }"
                       "#noticeBanner QLabel { color: white; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 8, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    QFont bold = m_text->font();
    bold.setBold(true);
    m_text->setFont(bold);
    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    texts->addWidget(m_text);
    texts->addWidget(m_detail);
    layout->addLayout(texts, 1);
    m_close = new QToolButton(this);
    m_close->setText(QStringLiteral("✕"));
    m_close->setAutoRaise(true);
    m_close->setToolTip(platform::Localized::string(QStringLiteral("NoticeClose")));
    m_close->setAccessibleName(m_close->toolTip());
    m_close->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QToolButton::clicked, this, &NoticeBanner::dismiss);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(displayMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &NoticeBanner::dismiss);
    hide();
}

void NoticeBanner::showNotice(const QString& text, const QString& detail) {
    ++m_count;
    m_text->setText(text);
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
    // Windows that open and close while the notice shows may change the window in front, and the window
    // it shows over may change its size: watched only for that time.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    showOver(frontWindow());
    m_timer->start();
}

void NoticeBanner::setDisplayTime(std::chrono::milliseconds time) {
    m_timer->setInterval(time);
}

void NoticeBanner::dismiss() {
    m_timer->stop();
    qApp->removeEventFilter(this);
    hide();
    // Back to rest in the main window, so that a sheet that goes later does not take the banner with it.
    if (m_mainWindow && parentWidget() != m_mainWindow)
        setParent(m_mainWindow);
}

QWidget* NoticeBanner::frontWindow() const {
    return platform::SheetWindow::topmostOver(m_mainWindow, [](const platform::SheetWindow& sheet) {
        return std::dynamic_pointer_cast<platform::AlertController>(sheet.controller()) != nullptr;
    });
}

QString NoticeBanner::text() const {
    return m_text->text();
}

QString NoticeBanner::detail() const {
    return m_detail->text();
}

HapticFeedbackService::NoticePresenter NoticeBanner::presenter() {
    QPointer<NoticeBanner> banner(this);
    return [banner](const QString& text, const QString& detail) {
        // A failure met while the program ends (a save that no longer waits for another program's write) is
        // never seen on screen: it is said where the end says what it stopped.
        if (platform::TerminationSignals::received()) {
            platform::TerminationSignals::tellStopped(detail.isEmpty() ? text : text + u' ' + detail);
            return;
        }
        platform::DispatchQueue::main().async([banner, text, detail] {
            if (banner)
                banner->showNotice(text, detail);
        });
    };
}

bool NoticeBanner::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        // A sheet that closes is hidden before it goes: the notice leaves it at once, not with it.
        if (watched != this && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            followFrontWindow();
        break;
    case QEvent::Resize:
        if (watched == parentWidget())
            place();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void NoticeBanner::followFrontWindow() {
    if (isHidden())
        return;
    QWidget* front = frontWindow();
    if (front && front != parentWidget())
        showOver(front);
}

void NoticeBanner::showOver(QWidget* window) {
    if (window && window != parentWidget())
        setParent(window);
    place();
    show();
    raise();
}

void NoticeBanner::place() {
    QWidget* host = parentWidget();
    if (!host)
        return;
    const int width = std::min(520, std::max(200, host->width() - 40));
    // The texts' height for the width they get beside the close button, worked out here: the nested
    // layout does not report a height for a width, and its size hint gave a detail that wraps the height
    // of one line, drawn under the title.
    ensurePolished();
    // The frame's border and the layout's margins around the texts.
    const QMargins margins = contentsMargins() + layout()->contentsMargins();
    const int spacing = std::max(0, layout()->spacing());
    const int column =
        std::max(1, width - margins.left() - margins.right() - spacing - m_close->sizeHint().width());
    int texts = m_text->heightForWidth(column);
    if (!m_detail->isHidden())
        texts += textSpacing + m_detail->heightForWidth(column);
    const int height = margins.top() + margins.bottom() + std::max(texts, m_close->sizeHint().height());
    setGeometry((host->width() - width) / 2, host->height() - height - 24, width, height);
}

} // namespace shelvara

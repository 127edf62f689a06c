#pragma once
// A short non-modal notice at the bottom of the window in front: a failure that has no screen of its own to
// report it (a drop on the sidebar, a refused rename in a sheet) shows there for a few seconds, so that it is
// never taken for a success. The window in front is the topmost sheet over the main window (alerts aside:
// they are small and say their own piece, so the notice stands below them, over the sheet they belong to),
// else the main window. While the notice shows it follows that window: a sheet that opens takes it over, and
// a sheet that closes hands it to the window in front again. Texts are shown as plain text. A new notice
// replaces the one shown.

#include "kit/services/HapticFeedbackService.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <chrono>

class QLabel;
class QTimer;
class QToolButton;

namespace shelvara {

class NoticeBanner : public QFrame {
    Q_OBJECT
public:
    static constexpr int displayMilliseconds = 6000;

    // mainWindow: the window the sheets stack over; the banner rests in it while no notice shows.
    explicit NoticeBanner(QWidget* mainWindow);

    void showNotice(const QString& text, const QString& detail = {});
    // How long each notice shows from now on (displayMilliseconds until set). Tests that look at a notice
    // across slow steps give it longer, so that its going does not depend on the machine's speed.
    void setDisplayTime(std::chrono::milliseconds time);
    void dismiss();
    QString text() const;
    QString detail() const;
    // How many notices were shown since creation.
    int noticeCount() const { return m_count; }
    // The window a notice shows over now.
    QWidget* frontWindow() const;

    // A presenter for the feedback service: callable from any thread, shows the notice on the main thread
    // while the banner exists.
    HapticFeedbackService::NoticePresenter presenter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves the shown notice over the window in front, when that changed.
    void followFrontWindow();
    // Shows the banner at the bottom of the window, on top of its content.
    void showOver(QWidget* window);
    void place();

    QPointer<QWidget> m_mainWindow;
    static constexpr int textSpacing = 2;
    QLabel* m_text = nullptr;
    QLabel* m_detail = nullptr;
    QToolButton* m_close = nullptr;
    QTimer* m_timer = nullptr;
    int m_count = 0;
};

} // namespace shelvara

#pragma once
// A short non-modal notice at the bottom of the main window: a failure that has no screen of its own to
// report it (a drop on the sidebar, a list action) shows here for a few seconds, so that it is never taken
// for a success. Texts are shown as plain text. A new notice replaces the one shown.

#include "kit/services/HapticFeedbackService.h"

#include <QFrame>
#include <QString>

class QLabel;
class QTimer;
class QToolButton;

namespace shelvara {

class NoticeBanner : public QFrame {
    Q_OBJECT
public:
    static constexpr int displayMilliseconds = 6000;

    // Floats over the bottom of the host widget and follows its size.
    explicit NoticeBanner(QWidget* host);

    void showNotice(const QString& text, const QString& detail = {});
    void dismiss();
    QString text() const;
    QString detail() const;
    // How many notices were shown since creation.
    int noticeCount() const { return m_count; }

    // A presenter for the feedback service: callable from any thread, shows the notice on the main thread
    // while the banner exists.
    HapticFeedbackService::NoticePresenter presenter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QLabel* m_text = nullptr;
    QLabel* m_detail = nullptr;
    QToolButton* m_close = nullptr;
    QTimer* m_timer = nullptr;
    int m_count = 0;
};

} // namespace shelvara

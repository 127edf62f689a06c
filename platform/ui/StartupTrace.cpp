/*
 * Writes one line per mark name to standard error while tracing is on, either at once or after a
 * widget's paint. For the latter, markAfterPaint hangs a PaintWatcher on the widget; its filter
 * asks ready at each paint and, at the first yes, queues a call that writes the mark and removes
 * the watcher.
 */
#include "platform/ui/StartupTrace.h"

#include <QByteArray>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QWidget>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

// Watches paint events and writes the mark after the first paint while ready.
class PaintWatcher : public QObject {
public:
    // As a child of the widget the watcher is deleted with it, which also drops a queued call
    // still waiting.
    PaintWatcher(QWidget* widget, const char* name, std::function<bool()> ready)
        : QObject(widget), m_name(name), m_ready(std::move(ready)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // m_done is set before the queued call runs, so paints in between queue no second one.
        if (event->type() == QEvent::Paint && !m_done && m_ready()) {
            m_done = true;
            // Queued: written once this paint has finished.
            QMetaObject::invokeMethod(
                this,
                [this, watched] {
                    StartupTrace::mark(m_name.constData());
                    watched->removeEventFilter(this);
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QByteArray m_name;
    std::function<bool()> m_ready;
    bool m_done = false;
};

} // namespace

bool StartupTrace::enabled() {
    // Read once: unset or empty means off, and later changes have no effect.
    static const bool on = !qEnvironmentVariableIsEmpty("SHELVARA_STARTUP_TRACE");
    return on;
}

void StartupTrace::mark(const char* name) {
    if (!enabled())
        return;
    static std::mutex mutex;
    static QSet<QByteArray> written;
    std::lock_guard lock(mutex);
    if (written.contains(name))
        return;
    written.insert(name);
    std::fprintf(stderr, "shelvara-startup: %s\n", name);
    std::fflush(stderr);
}

void StartupTrace::markAfterPaint(QWidget* widget, const char* name, std::function<bool()> ready) {
    if (!enabled() || !widget)
        return;
    widget->installEventFilter(new PaintWatcher(widget, name, std::move(ready)));
}

} // namespace platform

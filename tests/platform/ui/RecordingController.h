/*
 * Logs each appearance callback as a "name:event" entry, such as "root:willAppear", so screens
 * sharing one list leave their relative order in it. Loading is not logged but counted in loads.
 */
#pragma once
// A screen that records its life-cycle callbacks, for the container and presentation tests.

#include "platform/ui/ViewController.h"

#include <QStringList>

class RecordingController : public platform::ViewController {
public:
    explicit RecordingController(QString name, QStringList* log = nullptr)
        : m_name(std::move(name)), m_log(log) {
        // Reads m_name because the parameter has already been moved from.
        setTitle(m_name);
    }

    QString name() const { return m_name; }
    int loads = 0;

protected:
    void viewDidLoad() override { ++loads; }
    void viewWillAppear(bool) override { record(QStringLiteral("willAppear")); }
    void viewDidAppear(bool) override { record(QStringLiteral("didAppear")); }
    void viewWillDisappear(bool) override { record(QStringLiteral("willDisappear")); }
    void viewDidDisappear(bool) override { record(QStringLiteral("didDisappear")); }

private:
    void record(const QString& event) {
        if (m_log)
            m_log->append(m_name + QLatin1Char(':') + event);
    }

    QString m_name;
    // Not owned, so the list must outlive the screen's callbacks; null turns logging off.
    QStringList* m_log;
};

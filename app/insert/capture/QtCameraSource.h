#pragma once
// The desktop's default camera through Qt Multimedia: a capture session with a video sink, whose frames are
// turned into images (at most a dozen a second, enough to read a code and to show a preview). A machine
// without a camera, a camera that fails to open and a session that delivers nothing are reported once.

#include "app/insert/capture/CameraSource.h"

#include <QElapsedTimer>
#include <QObject>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace shelvara {

class QtCameraSource : public QObject, public CameraSource {
    Q_OBJECT
public:
    QtCameraSource();
    ~QtCameraSource() override;

    void setUp(FrameHandler onFrame, FailureHandler onFailure) override;
    void start() override;
    void stop() override;
    bool isRunning() const override;

    // The shortest time between two frames handed on.
    static constexpr int frameIntervalMs = 80;

private:
    void frameArrived(const QVideoFrame& frame);
    void fail(Failure failure);

    std::unique_ptr<QMediaCaptureSession> m_session;
    QCamera* m_camera = nullptr;
    QVideoSink* m_sink = nullptr;
    FrameHandler m_onFrame;
    FailureHandler m_onFailure;
    QElapsedTimer m_sinceLastFrame;
    bool m_failed = false;
    bool m_running = false;
};

} // namespace shelvara

/*
 * Turns the default camera's video into images for one handler. setUp builds the capture session
 * and connects its sink to frameArrived, which thins the frames out and converts the rest; start
 * and stop only open and close that path. Each failure goes through fail, after which setUp and
 * start do nothing.
 */
#include "app/insert/capture/QtCameraSource.h"

#include "platform/dispatch/DispatchQueue.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

namespace shelvara {

QtCameraSource::QtCameraSource() = default;

// The camera and the sink are children of this object, so they are deleted after the members,
// m_session among them.
QtCameraSource::~QtCameraSource() {
    if (m_camera)
        m_camera->stop();
}

void QtCameraSource::setUp(FrameHandler onFrame, FailureHandler onFailure) {
    if (m_session || m_failed)
        return; // set up once
    m_onFrame = std::move(onFrame);
    m_onFailure = std::move(onFailure);
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        fail(Failure::noCamera);
        return;
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    m_camera = new QCamera(device, this);
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString&) {
        if (error != QCamera::NoError)
            fail(Failure::cannotOpen);
    });
    m_sink = new QVideoSink(this);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &QtCameraSource::frameArrived);
    m_session->setCamera(m_camera);
    m_session->setVideoSink(m_sink);
    if (m_session->camera() != m_camera || m_session->videoSink() != m_sink)
        fail(Failure::cannotSetUp);
}

void QtCameraSource::start() {
    if (!m_camera || m_failed)
        return;
    m_running = true;
    // Without this, the first frame after a quick stop and start could be dropped as too close to
    // the last one before the stop.
    m_sinceLastFrame.invalidate();
    m_camera->start();
}

void QtCameraSource::stop() {
    m_running = false;
    if (m_camera)
        m_camera->stop();
}

bool QtCameraSource::isRunning() const {
    return m_running;
}

void QtCameraSource::frameArrived(const QVideoFrame& frame) {
    if (!m_running || !m_onFrame || !frame.isValid())
        return;
    // Checked before the costly conversion: with frames 33 ms apart, those at 33 and 66 ms are
    // dropped and the one at 99 ms goes on.
    if (m_sinceLastFrame.isValid() && m_sinceLastFrame.elapsed() < frameIntervalMs)
        return;
    m_sinceLastFrame.start();
    const QImage image = frame.toImage();
    if (!image.isNull())
        m_onFrame(image);
}

void QtCameraSource::fail(Failure failure) {
    if (m_failed)
        return;
    // Set before the camera is stopped, so that an error raised by the stop itself is not reported
    // again.
    m_failed = true;
    m_running = false;
    if (m_camera)
        m_camera->stop();
    // Told on a later turn of the main queue: set-up may run inside the screen's own appearance.
    QPointer<QtCameraSource> self(this);
    platform::DispatchQueue::main().async([self, failure] {
        if (self && self->m_onFailure)
            self->m_onFailure(failure);
    });
}

} // namespace shelvara

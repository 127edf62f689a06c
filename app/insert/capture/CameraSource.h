#pragma once
// The camera the barcode scanner reads from: set up once, then started and stopped; it hands every frame
// it captures to the scanner and reports, once, why it cannot be used. The program uses the desktop's
// default camera (QtCameraSource); tests put a camera of their own in its place with setFactory.
// Main thread only: frames and failures arrive on the main thread.

#include <QImage>
#include <functional>
#include <memory>

namespace shelvara {

class CameraSource {
public:
    enum class Failure {
        // The machine has no camera.
        noCamera,
        // A camera exists but would not open (in use elsewhere, or the user may not use it).
        cannotOpen,
        // The camera opened but its pictures cannot be received.
        cannotSetUp,
    };
    using FrameHandler = std::function<void(const QImage& frame)>;
    using FailureHandler = std::function<void(Failure failure)>;
    using Factory = std::function<std::unique_ptr<CameraSource>()>;

    virtual ~CameraSource() = default;

    // Prepares the camera; frames go to onFrame while it runs, a failure goes to onFailure (now or later).
    virtual void setUp(FrameHandler onFrame, FailureHandler onFailure) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // A new camera of the kind the program uses.
    static std::unique_ptr<CameraSource> make();
    // Replaces the kind of camera make() answers; an empty factory brings the desktop's camera back.
    static void setFactory(Factory factory);
};

} // namespace shelvara

#pragma once
// Shared ground of the capture tests: pictures of barcodes and of text made on the spot, a desktop whose
// file chooser answers as told, and a camera the test feeds frames to.

#include "app/insert/capture/CameraSource.h"
#include "platform/ui/DesktopServices.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace capturetest {

enum class Symbology { ean8, ean13, pdf417 };

// The code drawn black on white at the size, with a quiet zone around it.
QImage barcodeImage(Symbology symbology, const QString& text, QSize size);
// The lines of text in black on white, one under the other, in a large clear font.
QImage textImage(const QStringList& lines, QSize size, int pixelSize);
// The picture written as a PNG file in a fresh folder; its path.
QString writePng(const QImage& image, const QString& name);
// A file of the name holding the bytes (no picture); its path.
QString writeFile(const QByteArray& bytes, const QString& name);

// The desktop stand-in: its file chooser answers with the path (nothing: cancelled) and counts its uses.
class FakeDesktop : public platform::DesktopServices {
public:
    std::optional<QString> openAnswer;
    int openChoosers = 0;

    bool openUrl(const QUrl&) override { return false; }
    bool hasSchemeHandler(const QString&) override { return false; }
    void chooseFileToOpen(QWidget*, const QString&, const QStringList&, StartFolder,
                          FileCompletion completion) override;
    void chooseFileToSave(QWidget*, const QString&, const QString&, const QStringList&, StartFolder,
                          FileCompletion completion) override {
        completion(std::nullopt);
    }
};

// Puts a FakeDesktop in place for the scope's life.
struct DesktopScope {
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    DesktopScope() { platform::DesktopServices::setShared(desktop); }
    ~DesktopScope() { platform::DesktopServices::setShared(nullptr); }
};

// What the test sees of the cameras the screens made: the handlers they were given and how they were used.
struct CameraState {
    shelvara::CameraSource::FrameHandler onFrame;
    shelvara::CameraSource::FailureHandler onFailure;
    // When set, set-up reports this failure (on a later turn of the main queue, as the real camera does).
    std::optional<shelvara::CameraSource::Failure> failure;
    bool running = false;
    int setUps = 0;
    int starts = 0;
    int stops = 0;

    // Hands the frame to the screen while the camera runs; false when it is stopped.
    bool deliver(const QImage& frame);
};

class FakeCamera : public shelvara::CameraSource {
public:
    explicit FakeCamera(std::shared_ptr<CameraState> state) : m_state(std::move(state)) {}
    void setUp(FrameHandler onFrame, FailureHandler onFailure) override;
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_state->running; }

private:
    std::shared_ptr<CameraState> m_state;
};

// Every camera made while the scope lives is a FakeCamera over its state.
struct CameraScope {
    std::shared_ptr<CameraState> state = std::make_shared<CameraState>();
    CameraScope();
    ~CameraScope();
};

} // namespace capturetest

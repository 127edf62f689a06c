/*
 * Makes the inputs of the capture tests, as pictures in memory or files in temporary folders, and
 * stands in for the desktop and the camera. The handlers a screen passes to setUp land in a
 * CameraState that the test shares, so deliver can push a frame straight into that screen.
 * CameraScope has to be in place before a screen asks for its camera, because it installs the
 * factory that makes the fakes; its destructor leaves an empty factory behind.
 */
#include "CaptureFixture.h"

#include "platform/dispatch/DispatchQueue.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace capturetest {

QImage barcodeImage(Symbology symbology, const QString& text, QSize size) {
    const ZXing::BarcodeFormat format = symbology == Symbology::ean8    ? ZXing::BarcodeFormat::EAN8
                                        : symbology == Symbology::ean13 ? ZXing::BarcodeFormat::EAN13
                                                                        : ZXing::BarcodeFormat::PDF417;
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(20);
    if (symbology == Symbology::pdf417)
        writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix matrix = writer.encode(text.toStdString(), size.width(), size.height());
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

QImage textImage(const QStringList& lines, QSize size, int pixelSize) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText takes y as the baseline, so at 52 pixels the lines sit at 104 and 208, with 52
    // clear on the left.
    const int lineHeight = pixelSize * 2;
    int y = pixelSize * 2;
    for (const QString& line : lines) {
        painter.drawText(QPoint(pixelSize, y), line);
        y += lineHeight;
    }
    return image;
}

QString writePng(const QImage& image, const QString& name) {
    const QString path = QDir(testsupport::makeTempDir()).filePath(name);
    image.save(path, "PNG");
    return path;
}

QString writeFile(const QByteArray& bytes, const QString& name) {
    const QString path = QDir(testsupport::makeTempDir()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

void FakeDesktop::chooseFileToOpen(QWidget*, const QString&, const QStringList&, StartFolder,
                                   FileCompletion completion) {
    ++openChoosers;
    completion(openAnswer);
}

// The handler runs inside this call, so it may already have stopped the camera when true comes
// back. True means the frame was handed over, not that anything was read from it.
bool CameraState::deliver(const QImage& frame) {
    if (!running || !onFrame)
        return false;
    onFrame(frame);
    return true;
}

void FakeCamera::setUp(FrameHandler onFrame, FailureHandler onFailure) {
    ++m_state->setUps;
    m_state->onFrame = std::move(onFrame);
    m_state->onFailure = std::move(onFailure);
    if (m_state->failure) {
        // The queued block may run after the test has let the state go, so it holds the state
        // weakly and carries its own copy of the failure.
        std::weak_ptr<CameraState> weak = m_state;
        const auto failure = *m_state->failure;
        platform::DispatchQueue::main().async([weak, failure] {
            if (auto state = weak.lock())
                if (state->onFailure)
                    state->onFailure(failure);
        });
    }
}

void FakeCamera::start() {
    // A camera with a failure set never counts a start or runs, so deliver refuses its frames.
    if (m_state->failure)
        return;
    ++m_state->starts;
    m_state->running = true;
}

void FakeCamera::stop() {
    ++m_state->stops;
    m_state->running = false;
}

CameraScope::CameraScope() {
    // The factory must not keep the state alive. Once the state has gone, a camera still gets one
    // of its own.
    std::weak_ptr<CameraState> weak = state;
    shelvara::CameraSource::setFactory([weak]() -> std::unique_ptr<shelvara::CameraSource> {
        auto shared = weak.lock();
        if (!shared)
            shared = std::make_shared<CameraState>();
        return std::make_unique<FakeCamera>(shared);
    });
}

CameraScope::~CameraScope() {
    shelvara::CameraSource::setFactory({});
}

} // namespace capturetest

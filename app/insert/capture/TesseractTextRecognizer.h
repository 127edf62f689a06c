#pragma once
// Text recognition with Tesseract and its English language data: one engine, made on first use and
// reused for every picture, working on a serial queue of its own so that the GUI thread never waits for
// it. Pictures are read as grey images; lines come in the engine's reading order.

#include "app/insert/capture/TextRecognizer.h"
#include "platform/dispatch/DispatchQueue.h"

#include <memory>

namespace shelvara {

class TesseractTextRecognizer : public TextRecognizer {
public:
    explicit TesseractTextRecognizer(QString language = QStringLiteral("eng"));
    ~TesseractTextRecognizer() override;

    void recognize(const QImage& picture, Completion completion) override;

    // The largest picture read, in pixels: larger ones are refused rather than worked on for minutes.
    static constexpr qint64 maximumPixels = 40'000'000;

private:
    struct Engine;
    std::shared_ptr<Engine> m_engine;
    platform::DispatchQueue m_queue;
};

} // namespace shelvara

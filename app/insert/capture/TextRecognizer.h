#pragma once
// Reads the text of a picture, line by line, off the calling thread. The program uses Tesseract
// (TesseractTextRecognizer); tests may hand a presenter another one.

#include "platform/core/Error.h"

#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

enum class TextRecognizerError {
    // The picture is null, empty or too large to read.
    unreadablePicture,
    // The recognition engine or its language data could not be loaded.
    engineUnavailable,
    // The engine failed on the picture.
    recognitionFailed,
};

class TextRecognizer {
public:
    // The lines found, in reading order; a line the engine found but could give no text for is absent.
    using Lines = QList<std::optional<QString>>;
    using Completion = std::function<void(platform::Result<Lines>)>;

    virtual ~TextRecognizer() = default;
    // The completion runs exactly once, on a background queue.
    virtual void recognize(const QImage& picture, Completion completion) = 0;
};

} // namespace shelvara

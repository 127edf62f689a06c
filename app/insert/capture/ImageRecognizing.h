#pragma once
// What the text recognition presenter asks of its flow: a picture chosen by the reader, and the end of the
// flow.

#include "app/insert/capture/ImagePickerDelegate.h"

#include <memory>

namespace shelvara {

class ImageRecognizing {
public:
    virtual ~ImageRecognizing() = default;
    // Asks the reader for a picture; the answer goes to the delegate, held weakly.
    virtual void takePhoto(const std::shared_ptr<ImagePickerDelegate>& delegate) = 0;
    virtual void dismiss() = 0;
};

} // namespace shelvara

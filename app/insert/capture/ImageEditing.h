#pragma once
// What the cover crop editor's presenter asks of its flow: a picture chosen by the reader, and the end of
// the editing with the cropped picture or without one. The flow hands either to its delegate; it never
// closes itself.

#include "app/insert/capture/ImagePickerDelegate.h"

#include <QImage>
#include <memory>

namespace shelvara {

class ImageEditing {
public:
    virtual ~ImageEditing() = default;
    // Asks the reader for a picture; the answer goes to the delegate, held weakly.
    virtual void presentImagePicker(const std::shared_ptr<ImagePickerDelegate>& delegate) = 0;
    virtual void finish(const QImage& image) = 0;
    virtual void cancel() = 0;
};

} // namespace shelvara

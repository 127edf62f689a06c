#pragma once
// What the cover crop editor's screen tells its presenter: that it loaded, first appeared or leaves, and
// Save with the cropped picture or Cancel.

#include "app/insert/capture/ImageEditingViewProtocol.h"

#include <memory>

namespace shelvara {

class ImageEditingPresenterProtocol {
public:
    virtual ~ImageEditingPresenterProtocol() = default;

    virtual void attach(const std::shared_ptr<ImageEditingViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    // The screen is on screen for the first time: without a picture, the reader is asked for one now.
    virtual void viewDidAppear() = 0;
    virtual void save(const QImage& image) = 0;
    virtual void cancel() = 0;
};

} // namespace shelvara

#pragma once
// What the text recognition screen tells its presenter: that it loaded, first appeared or leaves, every
// edit of the text, Save, Cancel and "take another picture".

#include "app/insert/capture/ImageRecognizingViewProtocol.h"

#include <QString>
#include <memory>

namespace shelvara {

class ImageRecognizingPresenterProtocol {
public:
    virtual ~ImageRecognizingPresenterProtocol() = default;

    virtual void attach(const std::shared_ptr<ImageRecognizingViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    // The screen is on screen for the first time: the picture is asked for now, over its window.
    virtual void viewDidAppear() = 0;
    virtual void textDidChange(const QString& text) = 0;
    virtual void save() = 0;
    virtual void cancel() = 0;
    virtual void takePhoto() = 0;
};

} // namespace shelvara

#pragma once
// The chooser of one picture file, over the window of a screen, through the desktop's file chooser:
// every format the image reader decodes is offered. The answer goes to the delegate, held weakly, once.

#include "app/insert/capture/ImagePickerDelegate.h"

#include <QString>
#include <memory>

class QWidget;

namespace shelvara {

class ImageFilePicker {
public:
    static void choose(QWidget* over, const std::shared_ptr<ImagePickerDelegate>& delegate);
    // "Pictures (*.png *.jpg …)": the name filter of the chooser.
    static QString nameFilter();
};

} // namespace shelvara

#pragma once
// The ImageEditing role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/insert/capture/ImageEditing.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakImageEditing : public WeakRole<ImageEditing> {
public:
    using WeakRole::WeakRole;

    void presentImagePicker(const std::shared_ptr<ImagePickerDelegate>& delegate) override {
        forward(&ImageEditing::presentImagePicker, delegate);
    }
    void finish(const QImage& image) override { forward(&ImageEditing::finish, image); }
    void cancel() override { forward(&ImageEditing::cancel); }
};

} // namespace shelvara

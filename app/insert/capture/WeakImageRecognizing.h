#pragma once
// The ImageRecognizing role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/insert/capture/ImageRecognizing.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakImageRecognizing : public WeakRole<ImageRecognizing> {
public:
    using WeakRole::WeakRole;

    void takePhoto(const std::shared_ptr<ImagePickerDelegate>& delegate) override {
        forward(&ImageRecognizing::takePhoto, delegate);
    }
    void dismiss() override { forward(&ImageRecognizing::dismiss); }
};

} // namespace shelvara

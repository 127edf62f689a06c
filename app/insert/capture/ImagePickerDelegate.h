#pragma once
// Told which picture file the reader chose in the file chooser of a capture flow, or that the reader
// cancelled. The chooser closes itself either way.

#include <QUrl>

namespace shelvara {

class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    virtual void didPickImage(const QUrl& file) = 0;
    virtual void imagePickerDidCancel() = 0;
};

} // namespace shelvara

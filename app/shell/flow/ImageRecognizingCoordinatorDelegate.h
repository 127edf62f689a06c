#pragma once
// Told by the text recognition flow which text the reader kept from a picture.

#include <QString>

namespace shelvara {

class ImageRecognizingCoordinatorDelegate {
public:
    virtual ~ImageRecognizingCoordinatorDelegate() = default;
    virtual void didRecognizeText(const QString& text) = 0;
};

} // namespace shelvara

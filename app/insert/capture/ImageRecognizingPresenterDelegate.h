#pragma once
// Told by the text recognition presenter which text the reader saved (trimmed, never empty).

#include <QString>

namespace shelvara {

class ImageRecognizingPresenterDelegate {
public:
    virtual ~ImageRecognizingPresenterDelegate() = default;
    virtual void didRecognize(const QString& text) = 0;
};

} // namespace shelvara

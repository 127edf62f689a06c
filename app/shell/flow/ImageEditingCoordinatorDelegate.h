#pragma once
// Told by the cover editor how it ended: with the picture to use as the cover, or without one. It never
// closes itself; the listener has its flow finish it.

#include <QImage>

namespace shelvara {

class ImageEditingCoordinatorDelegate {
public:
    virtual ~ImageEditingCoordinatorDelegate() = default;

    // The largest side, in points, a picture is read at before it becomes a cover (times the screen's
    // scale): a picture picked in the editor and one dropped on the form alike.
    static constexpr double pictureSide = 1200;

    virtual void imageEditingDidFinish(const QImage& image) = 0;
    virtual void imageEditingDidCancel() = 0;
};

} // namespace shelvara

#pragma once
// What the cover crop editor's presenter asks of its screen: the picture to crop (shown at zoom 1), and the
// place the picture is shown in (a picked file is read reduced for it).

#include "app/shell/flow/MainViewProtocol.h"

#include <QImage>
#include <QRectF>

namespace shelvara {

class ImageEditingViewProtocol : public MainViewProtocol {
public:
    virtual QRectF imageFrame() const = 0;
    virtual void show(const QImage& image) = 0;
};

} // namespace shelvara

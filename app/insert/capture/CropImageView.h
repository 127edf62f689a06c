#pragma once
// The picture of the cover crop editor under its fixed crop frame: the picture is dragged to move it and
// zoomed with the wheel, a pinch or the editor's buttons (0.5 to 10); the frame stays in the middle of the
// view, the picture around it dimmed. Touches inside the frame reach the picture beneath it.

#include "app/insert/capture/CropGeometry.h"

#include <QImage>
#include <QWidget>
#include <optional>

namespace shelvara {

class CropImageView : public QWidget {
    Q_OBJECT
public:
    explicit CropImageView(QWidget* parent = nullptr);

    // Shows the picture at zoom 1, centred; a null image clears the view.
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }

    double zoom() const { return m_zoom; }
    // Zooms about the middle of the view: the part of the picture under the frame stays under it.
    void setZoom(double zoom);
    void zoomIn() { setZoom(m_zoom + CropGeometry::zoomStep); }
    void zoomOut() { setZoom(m_zoom - CropGeometry::zoomStep); }
    QPointF offset() const { return m_offset; }
    void pan(const QPointF& by);

    QRectF cropFrame() const;
    QRectF displayedRect() const;
    // The part of the picture under the frame; absent when the frame covers none of it.
    std::optional<QImage> croppedImage() const;

    QSize sizeHint() const override { return QSize(520, 560); }

signals:
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    QImage m_image;
    double m_zoom = 1;
    QPointF m_offset;
    std::optional<QPointF> m_dragFrom;
};

} // namespace shelvara

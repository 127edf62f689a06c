#pragma once
// The live picture of the barcode scanner: the latest camera frame filling the view (cut at the sides
// rather than bordered), on a dark ground while there is none.

#include <QImage>
#include <QWidget>

namespace shelvara {

class CameraPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit CameraPreviewView(QWidget* parent = nullptr);

    void setFrame(const QImage& frame);
    const QImage& frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_frame;
};

} // namespace shelvara

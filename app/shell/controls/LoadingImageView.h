#pragma once
// A cover view with two looks: loading (a grey container with the moving skeleton, no image) and loaded
// (a clear container, the image fitted with corners rounded by 4 points). The skeleton is added once,
// however often the loading look is asked for.

#include <QImage>
#include <QWidget>
#include <optional>

namespace shelvara {

class LoadingImageView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingImageView(QWidget* parent = nullptr);

    std::optional<QImage> image() const { return m_image; }
    // Shows the image, or the loading look when absent.
    void setImage(const std::optional<QImage>& image);
    bool isLoading() const { return !m_image; }
    QWidget* containerView() const { return m_container; }
    // Where the image is drawn: aspect fit inside the bounds.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_container = nullptr;
    std::optional<QImage> m_image;
};

} // namespace shelvara

#pragma once
// The picture and message shown when a list is empty; the message is plain text in a large semibold font.

#include <QImage>
#include <QWidget>
#include <optional>

class QLabel;

namespace shelvara {

class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderView(QWidget* parent = nullptr);

    std::optional<QString> message() const { return m_message; }
    void setMessage(const std::optional<QString>& message);
    std::optional<QImage> image() const { return m_image; }
    void setImage(const std::optional<QImage>& image);
    QLabel* imageView() const { return m_imageView; }
    QLabel* messageLabel() const { return m_messageLabel; }

private:
    QLabel* m_imageView = nullptr;
    QLabel* m_messageLabel = nullptr;
    std::optional<QString> m_message;
    std::optional<QImage> m_image;
};

} // namespace shelvara

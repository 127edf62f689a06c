#pragma once
// The empty state of a list screen: a PlaceholderView (picture and message) in a container that sits
// centred over the list, lets clicks through, and fades in and out. It starts hidden.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <optional>

namespace shelvara {

class PlaceholderView;

class PlaceholderContainer : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderContainer(QWidget* parent = nullptr);

    PlaceholderView* placeholderView() const { return m_placeholderView; }
    // The picture and the message to show.
    void setContent(const std::optional<QImage>& image, const std::optional<QString>& message);
    // Whether there is anything to show: a picture or a message.
    bool hasContent() const;
    // Fades in (shown first) or out (hidden at the end) over the duration, easing in; a fade under way gives
    // way to the new one. Nothing happens when the container already is where the fade would take it.
    void fade(bool show, std::chrono::milliseconds duration);
    // The opacity (1 when no fade was ever applied).
    double alpha() const;
    // Centres itself in the bounds, at most 420 by 360 points and 20 from their edges, above its siblings.
    void centerIn(const QRect& bounds);

private:
    PlaceholderView* m_placeholderView = nullptr;
    QPointer<QObject> m_fade;
};

} // namespace shelvara

#pragma once
// The top of the details screen, behind its scrolling card: a band with a soft, dimmed copy of the cover
// and, centred over it, the cover itself (two thirds as wide as high), which shrinks and grows as the card
// scrolls. It covers the whole screen and draws only the band and the cover.

#include <QImage>
#include <QWidget>
#include <optional>

class QLabel;

namespace shelvara {

class LoadingImageView;

class DetailsCoverView : public QWidget {
    Q_OBJECT
public:
    static constexpr int coverTop = 12;
    // The band reaches this far below the card's top, so no gap shows under the card's rounded corners.
    static constexpr int bandBelowCardTop = 40;
    static constexpr int animationMilliseconds = 500;

    explicit DetailsCoverView(QWidget* parent = nullptr);

    LoadingImageView* loadingImageView() const { return m_loadingImageView; }
    QLabel* backgroundImageView() const { return m_backgroundImageView; }

    // The cover (or the loading look without one) and the blurred band from it.
    void setImage(const std::optional<QImage>& image);
    // Lays the band and the cover out for a screen of the size whose card starts at cardTop.
    void layout(const QSize& size, int cardTop, double coverHeight);
    // Moves the cover's height to the target, animated from the height it has now.
    void animateCoverHeight(double target);

private:
    void placeCover(int height);

    QWidget* m_backgroundImageContainerView;
    QLabel* m_backgroundImageView;
    LoadingImageView* m_loadingImageView;
};

} // namespace shelvara

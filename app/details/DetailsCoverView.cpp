/*
 * Shows a cover in front of a wide band filled with a blurred copy of itself. setImage() feeds
 * both the sharp picture and the band, while layout() and animateCoverHeight() decide where they
 * go. Both of these end in placeCover(), which keeps the cover centred at a fixed top.
 */
#include "app/details/DetailsCoverView.h"

#include "app/shell/controls/Animations.h"
#include "app/shell/controls/LoadingImageView.h"
#include "app/shell/controls/ViewHelpers.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace shelvara {

namespace {

// One pass of a box blur of the radius over the rows, then the columns, of a small picture.
QImage boxBlurred(const QImage& source, int radius) {
    // Blurring rows and then columns gives the same kind of square average for far fewer reads:
    // radius 3 needs 7 + 7 samples a pixel instead of 49.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    for (const bool rows : {true, false}) {
        // Each direction reads from a copy; otherwise pixels already blurred would leak into the
        // averages of their neighbours.
        const QImage input = image.copy();
        const int lines = rows ? height : width;
        const int length = rows ? width : height;
        for (int line = 0; line < lines; ++line) {
            for (int position = 0; position < length; ++position) {
                int sum[4] = {0, 0, 0, 0};
                int count = 0;
                for (int offset = -radius; offset <= radius; ++offset) {
                    // Positions past an edge repeat the edge pixel, so the divisor stays 2 *
                    // radius + 1 and borders do not darken.
                    const int at = std::clamp(position + offset, 0, length - 1);
                    const QRgb pixel = rows ? input.pixel(at, line) : input.pixel(line, at);
                    sum[0] += qRed(pixel);
                    sum[1] += qGreen(pixel);
                    sum[2] += qBlue(pixel);
                    sum[3] += qAlpha(pixel);
                    ++count;
                }
                const QRgb blurred = qRgba(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count);
                if (rows)
                    image.setPixel(position, line, blurred);
                else
                    image.setPixel(line, position, blurred);
            }
        }
    }
    return image;
}

// A soft, dimmed copy of the cover for the band behind it.
QPixmap blurredBackground(const QImage& image, const QColor& veil) {
    if (image.isNull())
        return {};
    // Shrinking first makes the blur cheap and strong. The result covers at least 40 by 60 and
    // keeps its ratio: a 600 by 600 cover becomes 60 by 60, and 480 by 480 after the enlargement
    // below.
    QImage soft = image.scaled(40, 60, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Repeated box blurs come close to a Gaussian one, without the blocky look of a single pass.
    for (int pass = 0; pass < 3; ++pass)
        soft = boxBlurred(soft, 3);
    soft = soft.scaled(soft.width() * 8, soft.height() * 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&soft);
    QColor dim = veil;
    // Half-opaque window colour over the picture, so the band tones with the light or dark
    // palette.
    dim.setAlphaF(0.5);
    painter.fillRect(soft.rect(), dim);
    painter.end();
    return QPixmap::fromImage(soft);
}

} // namespace

DetailsCoverView::DetailsCoverView(QWidget* parent)
    : QWidget(parent), m_backgroundImageContainerView(new QWidget(this)),
      m_backgroundImageView(new QLabel(m_backgroundImageContainerView)),
      m_loadingImageView(new LoadingImageView(this)) {
    m_backgroundImageView->setScaledContents(true);
    m_loadingImageView->raise();
}

void DetailsCoverView::setImage(const std::optional<QImage>& image) {
    // Without an image the band is emptied as well, so the previous book's colours do not linger
    // behind the loading look.
    m_backgroundImageView->setPixmap(image ? blurredBackground(*image, palette().color(QPalette::Window))
                                           : QPixmap());
    m_loadingImageView->setImage(image);
    if (image)
        ViewHelpers::addCardShadow(m_loadingImageView, 0);
}

void DetailsCoverView::layout(const QSize& size, int cardTop, double coverHeight) {
    // The view's own size comes first, because placeCover() centres the cover by the view's width.
    setGeometry(0, 0, size.width(), size.height());
    m_backgroundImageContainerView->setGeometry(0, 0, size.width(), cardTop + bandBelowCardTop);
    m_backgroundImageView->setGeometry(m_backgroundImageContainerView->rect());
    placeCover(int(std::lround(coverHeight)));
}

void DetailsCoverView::animateCoverHeight(double target) {
    // Starts from the height shown now, so a call in the middle of another change does not jump
    // back. From 240 to 180, a progress of 0.5 gives 210.
    const double from = m_loadingImageView->height();
    // The view may be deleted while the animation runs; its steps then do nothing.
    QPointer<DetailsCoverView> view(this);
    Animations::run(m_loadingImageView, animationMilliseconds, QEasingCurve(QEasingCurve::OutCubic),
                    [view, from, target](double progress) {
                        if (view)
                            view->placeCover(int(std::lround(from + (target - from) * progress)));
                    });
}

void DetailsCoverView::placeCover(int height) {
    // Keeps the 2:3 ratio in whole pixels: a height of 200 gives a width of 133, and in a view 600
    // wide the cover starts at 233. The top is fixed, so a height change moves the bottom edge.
    const int width = height * 2 / 3;
    m_loadingImageView->setGeometry((this->width() - width) / 2, coverTop, width, height);
}

} // namespace shelvara

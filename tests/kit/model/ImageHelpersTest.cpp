/*
 * Exercises the image helpers with small generated pictures and checks sizes, sampled pixels and
 * refusals. Two units run through the cases: layout is given in points, while image sizes and
 * sampled coordinates are in pixels, the scale argument leading from one to the other. Bad input
 * shows up as a null image from helpers that return a plain image and as nullopt from those that
 * return an optional. The tests share no state, so their order does not matter; those that need
 * real files build them in a temporary directory first.
 */
#include "kit/model/ImageHelpers.h"
#include "kit/model/Colors.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace shelvara;

namespace {

// RGB32 carries no alpha channel, which the resizing test relies on when it expects an opaque
// result from an opaque source.
QImage solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Counts pixels that are close to white: the cover text is white over a dark gradient.
int whitePixels(const QImage& image, const QRect& area) {
    // Coordinates are pixels, not points, and both ends are included: QRect(0, 0, 400, 38) covers
    // rows 0 to 37. Keep the area within the image, because a pixel outside it reads as an invalid
    // colour and is not counted, so an expected count of zero would pass without looking at
    // anything.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                ++count;
        }
    }
    return count;
}

// Bitwise CRC-32 in the reflected form that PNG chunks use, needed to make an edited header valid
// again.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        // The cast stops sign extension: where char is signed, 0xFF would otherwise widen to
        // 0xFFFFFFFF and disturb the upper 24 bits.
        crc ^= quint8(byte);
        // The subtraction turns the low bit into a mask, all ones for 1 and zero for 0, so the
        // polynomial is mixed in only when a set bit is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Compares each colour channel on its own, with the tolerance included, and ignores alpha. A
// difference of exactly 3 still passes by default.
bool closeTo(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(ImageHelpers, PlaceholderGradientDependsOnTheCharacterCount) {
    struct Case {
        std::optional<QString> text;
        int index;
    };
    // The expected indexes agree with the character count modulo three: 9 gives 0, 10 gives 1, 11
    // gives 2. The accented word tells characters from code units, since 5 gives 2 where 6 would
    // give 0. An absent and an empty text both land on gradient 0.
    const Case cases[] = {
        {QStringLiteral("123456789"), 0},
        {QStringLiteral("1234567890"), 1},
        {QStringLiteral("12345678901"), 2},
        {std::nullopt, 0},
        {QString(), 0},
        {QString::fromUtf8("Cre\u0300me"), 2}, // five characters, six code units
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageHelpers::placeholderGradientIndex(c.text), c.index)
            << c.text.value_or("<none>").toStdString();
    EXPECT_EQ(ImageHelpers::placeholderGradientColors(0),
              (QList<QColor>{Colors::systemGreen(), Colors::darkGreen()}));
    EXPECT_EQ(ImageHelpers::placeholderGradientColors(2),
              (QList<QColor>{Colors::darkGreen(), Colors::darkGray()}));
    // Gradient 1 starts translucent. QColor stores alpha as an integer, so 0.8 comes back only
    // approximately and is compared with a margin.
    const QList<QColor> tint = ImageHelpers::placeholderGradientColors(1);
    EXPECT_NEAR(tint.first().alphaF(), 0.8, 0.01);
    EXPECT_EQ(tint.last(), Colors::defaultTintColor());
}

TEST(ImageHelpers, GradientRunsTopToBottom) {
    const QImage image = ImageHelpers::gradientImageWithBounds(QRectF(0, 0, 10, 100), {Qt::red, Qt::blue});
    ASSERT_EQ(image.size(), QSize(10, 100));
    EXPECT_TRUE(image.hasAlphaChannel());
    // Over 100 rows a channel changes by about 2.5 a row, so a tolerance of 8 lets the end rows
    // lie about three rows inside the pure colours.
    EXPECT_TRUE(closeTo(image.pixelColor(5, 0), Qt::red, 8));
    EXPECT_TRUE(closeTo(image.pixelColor(5, 99), Qt::blue, 8));
    EXPECT_TRUE(closeTo(image.pixelColor(0, 50), image.pixelColor(9, 50), 0)); // no horizontal change
    // Empty bounds give no image instead of a division by zero.
    EXPECT_TRUE(ImageHelpers::gradientImageWithBounds(QRectF(0, 0, 0, 100), {Qt::red}).isNull());
    EXPECT_TRUE(ImageHelpers::gradientImageWithBounds(QRectF(0, 0, 10, -1), {Qt::red}).isNull());
    // The cover helper reports empty bounds as nullopt, unlike the gradient helper with its null
    // image.
    EXPECT_EQ(ImageHelpers::bookCoverPlaceholder(QRectF(), QStringLiteral("x")), std::nullopt);
}

TEST(ImageHelpers, TextPlacementFollowsWidthAndScale) {
    // The rectangle is the size inset by 20 on every side: 200 - 40 = 160 wide and 300 - 40 = 260
    // high.
    const ImageHelpers::TextPlacement placement = ImageHelpers::textPlacement(QSizeF(200, 300), 2);
    EXPECT_DOUBLE_EQ(placement.fontSize, 40);
    EXPECT_EQ(placement.rect, QRectF(20, 20, 160, 260));
}

TEST(ImageHelpers, CoverPlaceholderWritesTheTitleInsideTheMargins) {
    const auto cover = ImageHelpers::bookCoverPlaceholder(QRectF(0, 0, 200, 300), QStringLiteral("Short"), 2);
    ASSERT_TRUE(cover.has_value());
    // 200 x 300 points at scale 2 make 400 x 600 pixels; pointSize leads back to the points.
    EXPECT_EQ(cover->size(), QSize(400, 600));
    EXPECT_EQ(ImageHelpers::pointSize(*cover), QSizeF(200, 300));
    EXPECT_GT(whitePixels(*cover, QRect(40, 40, 320, 200)), 50); // text near the top-left corner
    // The 20-point margin is 40 pixels at scale 2. Checking only 38 leaves two pixels for soft
    // glyph edges.
    EXPECT_EQ(whitePixels(*cover, QRect(0, 0, 400, 38)), 0);     // the margin stays clear
    EXPECT_EQ(whitePixels(*cover, QRect(0, 0, 38, 600)), 0);
    EXPECT_EQ(whitePixels(*cover, QRect(0, 300, 400, 300)), 0); // one short line only
    // Kept for looking at; the result of saving is not checked, so a failed write does not fail
    // the test.
    cover->save(testsupport::outputDir() + QStringLiteral("/placeholder-short.png"));
}

TEST(ImageHelpers, LongCoverTextStaysInsideAndEndsInAnEllipsis) {
    // 38 characters repeated 20 times give 760, far more than the cover can hold at this font
    // size.
    const QString longTitle = QStringLiteral("A very long title that goes on and on ").repeated(20);
    const auto cover = ImageHelpers::bookCoverPlaceholder(QRectF(0, 0, 200, 300), longTitle, 2);
    ASSERT_TRUE(cover.has_value());
    cover->save(testsupport::outputDir() + QStringLiteral("/placeholder-long.png"));
    EXPECT_EQ(whitePixels(*cover, QRect(0, 0, 400, 38)), 0);
    // The text area ends at pixel 560 down and 360 across, so these strips start two pixels beyond
    // it.
    EXPECT_EQ(whitePixels(*cover, QRect(0, 562, 400, 38)), 0);    // bottom margin clear
    EXPECT_EQ(whitePixels(*cover, QRect(362, 0, 38, 600)), 0);    // right margin clear
    EXPECT_GT(whitePixels(*cover, QRect(40, 400, 320, 150)), 50); // lines down to the bottom
}

TEST(ImageHelpers, AddTextNeedsAnImage) {
    // A missing image is a failure, but a missing text is not: the picture then comes back with
    // nothing drawn on it.
    EXPECT_EQ(ImageHelpers::addText(QImage(), QStringLiteral("x"), 1), std::nullopt);
    const auto withText = ImageHelpers::addText(solid(50, 50, Qt::black), QString(), 1);
    ASSERT_TRUE(withText.has_value());
    EXPECT_EQ(whitePixels(*withText, withText->rect()), 0);
}

TEST(ImageHelpers, Circle) {
    const QImage circle = ImageHelpers::circle(20, Qt::red, 2);
    ASSERT_EQ(circle.size(), QSize(40, 40));
    EXPECT_EQ(ImageHelpers::pointSize(circle), QSizeF(20, 20));
    // The centre must be exactly the fill colour and the corner of the square fully transparent,
    // which tells a disc from a filled square.
    EXPECT_EQ(circle.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(circle.pixelColor(0, 0).alpha(), 0);
    EXPECT_TRUE(ImageHelpers::circle(0, Qt::red, 2).isNull());
    EXPECT_TRUE(ImageHelpers::circle(-5, Qt::red).isNull());
}

TEST(ImageHelpers, Downsample) {
    const QString dir = testsupport::makeTempDir();
    const QString path = dir + QStringLiteral("/big.png");
    ASSERT_TRUE(solid(1200, 800, Qt::green).save(path));
    // The longer side of the requested size times the scale limits the longer side of the picture:
    // 150 * 2 = 300, so 1200 x 800 shrinks by four to 300 x 200. Fitting into a 200 x 300 box
    // would give a width of 200 instead.
    const auto reduced = ImageHelpers::downsample(QUrl::fromLocalFile(path), QSizeF(100, 150), 2);
    ASSERT_TRUE(reduced.has_value());
    EXPECT_LE(std::max(reduced->width(), reduced->height()), 300);
    EXPECT_EQ(reduced->size(), QSize(300, 200));
    EXPECT_EQ(reduced->devicePixelRatio(), 1.0);

    // A picture already under the limit keeps its size and is not enlarged.
    const QString smallPath = dir + QStringLiteral("/small.png");
    ASSERT_TRUE(solid(30, 20, Qt::green).save(smallPath));
    EXPECT_EQ(ImageHelpers::downsample(QUrl::fromLocalFile(smallPath), QSizeF(100, 150), 2)->size(),
              QSize(30, 20));

    const QString textPath = dir + QStringLiteral("/not-an-image.png");
    QFile text(textPath);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some words");
    text.close();
    EXPECT_EQ(ImageHelpers::downsample(QUrl::fromLocalFile(textPath), QSizeF(100, 150), 2), std::nullopt);
    EXPECT_EQ(ImageHelpers::downsample(QUrl::fromLocalFile(dir + QStringLiteral("/missing.png")),
                                       QSizeF(10, 10), 1),
              std::nullopt);
    EXPECT_EQ(
        ImageHelpers::downsample(QUrl(QStringLiteral("https://example.invalid/a.png")), QSizeF(10, 10), 1),
        std::nullopt);
    EXPECT_EQ(ImageHelpers::downsample(QUrl::fromLocalFile(path), QSizeF(0, 0), 2), std::nullopt);

    // A pipe named as a picture (dropped on the cover, say) is not waited on for a writer that never comes.
    const QByteArray pipe = QFile::encodeName(dir + QStringLiteral("/pipe.png"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    std::atomic<bool> returned{false};
    // Opening a pipe for reading normally blocks until a writer opens it, so the call runs on its
    // own thread and the test can notice a hang. The lambda refers to local variables, which
    // therefore have to outlive the thread.
    std::thread reading([&] {
        EXPECT_EQ(ImageHelpers::downsample(QUrl::fromLocalFile(QFile::decodeName(pipe)), QSizeF(10, 10), 1),
                  std::nullopt);
        returned = true;
    });
    // This must stay an EXPECT: an ASSERT would return with the thread still joinable, and
    // destroying it then ends the whole program.
    EXPECT_TRUE(testsupport::waitUntil([&] { return returned.load(); })) << "the pipe was waited on";
    if (!returned) // a writer comes, so that the reading ends
        ::close(::open(pipe.constData(), O_WRONLY | O_CLOEXEC));
    reading.join();
}

TEST(ImageHelpers, DownsampleRefusesPicturesBeyondTheAllocationLimit) {
    // A PNG header claiming 30000 x 30000 pixels: 3.6 GB to decode; refused without decoding.
    const QString path = testsupport::makeTempDir() + QStringLiteral("/huge.png");
    // One row at one bit per pixel keeps the real file tiny; the width of 30000 is genuine and
    // only the height is altered below.
    QImage stripe(30000, 1, QImage::Format_Mono);
    stripe.fill(0);
    ASSERT_TRUE(stripe.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Height field of the IHDR chunk (bytes 20..23), then the chunk's CRC over type and data (12..28).
    bytes[20] = 0;
    bytes[21] = 0;
    // 0x7530 is 30000, stored with the highest byte first: 0x75 * 256 + 0x30 = 29952 + 48.
    bytes[22] = char(0x75);
    bytes[23] = char(0x30);
    const quint32 crc = crc32(bytes.mid(12, 17));
    // The checksum follows the 17 bytes it covers, at 29 to 32, again highest byte first.
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    // Reading left the position at the end. The length has not changed, so writing from the start
    // replaces the file completely.
    file.seek(0);
    file.write(bytes);
    file.close();
    // Without this check a wrong checksum would also lead to nullopt, and the refusal below would
    // pass for the wrong reason.
    QImageReader header(path);
    ASSERT_EQ(header.size(), QSize(30000, 30000)); // a well-formed header
    EXPECT_EQ(ImageHelpers::downsample(QUrl::fromLocalFile(path), QSizeF(100, 100), 1), std::nullopt);
    // The same bytes in memory are refused the same way.
    EXPECT_EQ(ImageHelpers::downsample(bytes, QSizeF(100, 100), 1), std::nullopt);
}

TEST(ImageHelpers, DownsampleFromBytes) {
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    // The format has to be named because a buffer has no file suffix to derive it from.
    ASSERT_TRUE(solid(1200, 800, Qt::green).save(&buffer, "PNG"));
    const auto reduced = ImageHelpers::downsample(png, QSizeF(100, 150), 2);
    ASSERT_TRUE(reduced.has_value());
    EXPECT_EQ(reduced->size(), QSize(300, 200));
    EXPECT_EQ(ImageHelpers::downsample(QByteArray("just some words"), QSizeF(100, 150), 2), std::nullopt);
    EXPECT_EQ(ImageHelpers::downsample(QByteArray(), QSizeF(100, 150), 2), std::nullopt);
}

TEST(ImageHelpers, ResizedImageFitsTheFrameWhateverTheNewSize) {
    const QImage source = solid(400, 200, Qt::blue);
    // The frame and the scale decide the result: 400 x 200 fits a 100 x 100 frame as 100 x 50
    // points, or 200 x 100 pixels at scale 2, for a tiny and a huge requested size alike.
    for (const QSizeF& newSize : {QSizeF(1, 1), QSizeF(1000, 1000)}) {
        const QImage resized = ImageHelpers::resizedImage(source, newSize, QRectF(0, 0, 100, 100), 2);
        EXPECT_EQ(ImageHelpers::pointSize(resized), QSizeF(100, 50));
        EXPECT_EQ(resized.size(), QSize(200, 100));
        EXPECT_FALSE(resized.hasAlphaChannel());
    }
    EXPECT_TRUE(ImageHelpers::resizedImage(source, {}, QRectF(0, 0, 0, 100), 1).isNull());
    EXPECT_TRUE(ImageHelpers::resizedImage(QImage(), {}, QRectF(0, 0, 10, 10), 1).isNull());
}

TEST(ImageHelpers, ResizeStretches) {
    QImage source(400, 200, QImage::Format_RGB32);
    source.fill(Qt::red);
    // The painter is a temporary that ends with this statement, so it no longer holds the image
    // when resize reads it.
    QPainter(&source).fillRect(200, 0, 200, 200, Qt::blue);
    const QImage resized = ImageHelpers::resize(source, QSizeF(100, 100), 1);
    ASSERT_EQ(resized.size(), QSize(100, 100));
    // Both samples lie clear of the colour seam at x = 50, where smoothing may mix. Rows 90 and 10
    // would be outside a proportional 100 x 50 fit, which would cover rows 25 to 74 when centred.
    EXPECT_TRUE(closeTo(resized.pixelColor(25, 90), Qt::red, 10));
    EXPECT_TRUE(closeTo(resized.pixelColor(75, 10), Qt::blue, 10));
}

TEST(ImageHelpers, JpegQuality) {
    // A busy pattern compresses badly, so the quality setting makes a clear difference in size. On
    // a plain colour the three results could come out nearly equal.
    QImage noisy(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
    const auto best = ImageHelpers::jpeg(noisy, JPEGQuality::highest);
    const auto worst = ImageHelpers::jpeg(noisy, JPEGQuality::lowest);
    const auto standard = ImageHelpers::data(noisy);
    ASSERT_TRUE(best && worst && standard);
    EXPECT_GT(best->size(), standard->size());
    EXPECT_GT(standard->size(), worst->size());
    EXPECT_EQ(QImage::fromData(*best).size(), QSize(200, 200));
    // FF D8 is the marker that opens a JPEG stream.
    EXPECT_TRUE(best->startsWith("\xFF\xD8"));
    EXPECT_EQ(ImageHelpers::jpeg(QImage(), JPEGQuality::high), std::nullopt);
}

TEST(ImageHelpers, NormalizeOrientation) {
    QImage source(2, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 0, 0));
    source.setPixel(1, 0, qRgb(0, 0, 255));
    EXPECT_EQ(ImageHelpers::normalizeOrientation(source), source);
    // A clockwise quarter turn brings the left pixel to the top, so red comes first; turning the
    // other way would put blue there.
    const QImage rotated =
        ImageHelpers::normalizeOrientation(source, QImageIOHandler::TransformationRotate90);
    ASSERT_EQ(rotated.size(), QSize(1, 2));
    EXPECT_EQ(rotated.pixelColor(0, 0), QColor(Qt::red));
    const QImage mirrored = ImageHelpers::normalizeOrientation(source, QImageIOHandler::TransformationMirror);
    EXPECT_EQ(mirrored.pixelColor(0, 0), QColor(Qt::blue));
}

TEST(ImageHelpers, AspectFitRectangle) {
    struct Case {
        QSizeF image;
        QRectF bounds;
        std::optional<QRectF> expected;
    };
    // The smaller of the two side ratios sets the scale, and the rest is split evenly. For 200 x
    // 100 in 100 x 100 the scale is 0.5, giving 100 x 50 with (100 - 50) / 2 = 25 above. Small
    // pictures are enlarged, the origin of the bounds is added (10 + 25 = 35), and a zero side
    // gives no rectangle.
    const Case cases[] = {
        {QSizeF(200, 100), QRectF(0, 0, 100, 100), QRectF(0, 25, 100, 50)},
        {QSizeF(100, 200), QRectF(0, 0, 100, 100), QRectF(25, 0, 50, 100)},
        {QSizeF(50, 50), QRectF(0, 0, 100, 100), QRectF(0, 0, 100, 100)},
        {QSizeF(100, 200), QRectF(10, 20, 100, 100), QRectF(35, 20, 50, 100)},
        {QSizeF(0, 100), QRectF(0, 0, 100, 100), std::nullopt},
        {QSizeF(100, 0), QRectF(0, 0, 100, 100), std::nullopt},
        {QSizeF(100, 100), QRectF(0, 0, 100, 0), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageHelpers::drawingRectForAspectFit(c.image, c.bounds), c.expected);
    const auto mask = ImageHelpers::roundCornersForAspectFit(QSizeF(200, 100), QRectF(0, 0, 100, 100), 8);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->boundingRect(), QRectF(0, 25, 100, 50));
    // With a radius of 8 the arc is centred on (8, 33). This point is about 10.6 away from it,
    // hence outside the mask though inside its bounding rectangle.
    EXPECT_FALSE(mask->contains(QPointF(0.5, 25.5))); // the corner is rounded off
    EXPECT_EQ(ImageHelpers::roundCornersForAspectFit(QSizeF(), QRectF(0, 0, 100, 100), 8), std::nullopt);
}

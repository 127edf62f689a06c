/*
 * Checks that the icons and colours can be found by name and really show something. Icons are
 * rendered to images and judged by counting opaque pixels, which catches a name that resolves but
 * draws nothing. Symbols take a tint, whereas the named assets are a separate group drawn without
 * one here. Colours depend on a light or dark appearance taken from the application's palette,
 * which is global state that the last test has to put back.
 */
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {

// Counts pixels that are more than half opaque, so faint antialiased edges do not add to the
// total.
int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
    return count;
}

} // namespace

TEST(Icons, EveryNameTheProgramsUseIsDrawn) {
    // The list is also used for its length: the total checked below is this list plus the eight
    // assets, so adding an icon means adding its name here or to the assets.
    const char* names[] = {"icloud",
                           "icloud.fill",
                           "book",
                           "book.fill",
                           "bookmark",
                           "bookmark.fill",
                           "trash",
                           "gear",
                           "chart.bar",
                           "chart.bar.fill",
                           "person.2",
                           "person.2.fill",
                           "quote.bubble",
                           "quote.bubble.fill",
                           "checkmark.circle.fill",
                           "eyeglasses",
                           "arrow.up.arrow.down",
                           "plus",
                           "plus.circle.fill",
                           "pencil",
                           "pencil.slash",
                           "magnifyingglass",
                           "minus",
                           "minus.circle.fill",
                           "rectangle.compress.vertical",
                           "app",
                           "tag",
                           "person",
                           "rectangle.on.rectangle.angled",
                           "tray.2",
                           "line.horizontal.3.decrease",
                           "line.horizontal.3.decrease.circle.fill",
                           "arrow.right.arrow.left",
                           "doc",
                           "heart",
                           "xmark.circle.fill",
                           "camera.viewfinder",
                           "largecircle.fill.circle",
                           "circle",
                           "ellipsis.circle",
                           "rectangle.grid.3x2",
                           "rectangle.grid.2x2",
                           "rectangle.grid.1x2",
                           "rectangle",
                           "list.dash",
                           "chevron.right",
                           "chevron.up",
                           "chevron.down",
                           "slider.horizontal.3",
                           "bolt.horizontal",
                           "info.circle",
                           "envelope",
                           "square.and.arrow.up",
                           "star.fill"};
    for (const char* name : names) {
        EXPECT_TRUE(Icons::isSymbol(QString::fromUtf8(name))) << name;
        const QImage image = Icons::image(QString::fromUtf8(name), QSize(48, 48), Qt::black);
        // 40 out of 2304 pixels is a low bar, which leaves room for thin shapes such as a single
        // line while still failing a blank image.
        EXPECT_GT(opaquePixels(image), 40) << name;
    }
    for (const char* asset : {"app-icon-default", "app-icon-white", "app-icon-black", "app-icon-launched",
                              "app-icon-big-sur", "user-profile", "book-read", "add"}) {
        EXPECT_TRUE(Icons::contains(QString::fromUtf8(asset))) << asset;
        EXPECT_FALSE(Icons::isSymbol(QString::fromUtf8(asset))) << asset;
        // Assets must cover more than 400 of 4096 pixels, a higher share than is asked of the
        // symbols.
        EXPECT_GT(opaquePixels(Icons::image(QString::fromUtf8(asset), QSize(64, 64))), 400) << asset;
    }
    // Catches an icon that exists but appears in neither list, which the loops above cannot see.
    EXPECT_EQ(Icons::names().size(), qsizetype(std::size(names)) + 8);

    // A contact sheet of the whole set, for a person to look at.
    const QStringList all = Icons::names();
    // Ten cells of 56 pixels per row, with the row count rounded up: 62 icons give (62 + 9) / 10 =
    // 7 rows, so the sheet is 560 by 392.
    QImage sheet(10 * 56, int((all.size() + 9) / 10) * 56, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    // Each 48-pixel icon has a 4-pixel margin in its cell. Icon 23 lands in column 3 of row 2, at
    // x 172 and y 116.
    for (qsizetype i = 0; i < all.size(); ++i)
        painter.drawImage(int(i % 10) * 56 + 4, int(i / 10) * 56 + 4,
                          Icons::image(all[i], QSize(48, 48), Qt::black));
    // Painting has to end before the image is saved, so that the drawing is complete and the
    // painter no longer holds the image.
    painter.end();
    sheet.save(testsupport::outputDir() + QStringLiteral("/icons.png"));
}

TEST(Icons, SymbolsTakeTheTintAndCutOutsStayClear) {
    const QImage red = Icons::image(QStringLiteral("checkmark.circle.fill"), QSize(48, 48), Qt::red);
    const QColor edge = red.pixelColor(24, 6); // inside the disc, above the check
    EXPECT_EQ(edge.red(), 255);
    EXPECT_EQ(edge.green(), 0);
    EXPECT_GT(edge.alpha(), 200);
    // The check mark itself is cut out of the disc: see-through, not white.
    int clear = 0;
    // Scans the middle of the disc, 22 by 18 pixels, where the mark lies. A mark painted white
    // would be opaque and leave the count at zero.
    for (int x = 14; x < 36; ++x)
        for (int y = 18; y < 36; ++y)
            clear += red.pixelColor(x, y).alpha() < 60 ? 1 : 0;
    EXPECT_GT(clear, 15);
    // Rendered images are kept per size and colour: each call still gets its own tint and size.
    for (const QColor& tint : {QColor(Qt::blue), QColor(Qt::red), QColor(Qt::blue)}) {
        const QImage again = Icons::image(QStringLiteral("checkmark.circle.fill"), QSize(48, 48), tint);
        EXPECT_EQ(again.pixelColor(24, 6).rgb(), tint.rgb());
    }
    // The same name and colour at half the size: a cache that left the size out of its key would
    // return the 48-pixel image.
    EXPECT_EQ(Icons::image(QStringLiteral("checkmark.circle.fill"), QSize(24, 24), Qt::red).size(), QSize(24, 24));
}

// Icons are compared through their rendered pixels, since QIcon has no equality operator.
TEST(Icons, AliasesGiveTheSameImages) {
    const QSize size(32, 32);
    EXPECT_EQ(Icons::settings().pixmap(size).toImage(), Icons::settingsSelected().pixmap(size).toImage());
    EXPECT_EQ(Icons::notRead().pixmap(size).toImage(), Icons::notSelected().pixmap(size).toImage());
    EXPECT_EQ(Icons::downDisclosure().pixmap(size).toImage(), Icons::descending().pixmap(size).toImage());
    // Two icons that must differ show that the comparison can fail, so the matches above are not
    // just blank images being equal.
    EXPECT_NE(Icons::ascending().pixmap(size).toImage(), Icons::descending().pixmap(size).toImage());
}

TEST(Icons, UnknownNamesShowAStandIn) {
    EXPECT_FALSE(Icons::contains(QStringLiteral("no.such.symbol")));
    EXPECT_EQ(Icons::named(QStringLiteral("no.such.symbol")), std::nullopt);
    // A relative path is not accepted as a name, so lookups stay within the set of icons.
    EXPECT_FALSE(Icons::contains(QStringLiteral("../strings/model.json")));
    // Two lookups treat an unknown name differently: named() reports absence, while icon() and
    // image() return something visible. Pixels are counted because an icon that is not null could
    // still draw nothing.
    const QIcon standIn = Icons::icon(QStringLiteral("no.such.symbol"));
    EXPECT_FALSE(standIn.isNull());
    EXPECT_GT(opaquePixels(standIn.pixmap(QSize(32, 32)).toImage()), 30);
    EXPECT_GT(opaquePixels(Icons::image(QStringLiteral(""), QSize(32, 32))), 30);
}

TEST(Icons, PixmapsFollowTheDeviceScale) {
    // The size is in logical pixels: 16 at a scale of 2.0 gives 32 device pixels, and the pixmap
    // records the ratio so that it is still laid out as 16.
    const QPixmap pixmap = Icons::library().pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
}

TEST(Colors, NamedColours) {
    for (const char* name :
         {"defaultTintColor", "logoTintColor", "logoGradientTop", "logoGradientBottom", "darkGreen"})
        EXPECT_TRUE(Colors::named(QString::fromUtf8(name)).has_value()) << name;
    EXPECT_EQ(Colors::named(QStringLiteral("nope")), std::nullopt);
    EXPECT_EQ(Colors::named(QStringLiteral("darkGreen")), Colors::darkGreen());
    // darkGreen is a dark green.
    const QColor green = Colors::darkGreen();
    // Checks the character of the colour, not its exact value: green must be the strongest channel
    // and the lightness, on a scale of 0 to 255, below 110.
    EXPECT_GT(green.green(), green.red());
    EXPECT_GT(green.green(), green.blue());
    EXPECT_LT(green.lightness(), 110);
    EXPECT_NE(Colors::defaultTintColor(Colors::Appearance::light),
              Colors::defaultTintColor(Colors::Appearance::dark));
}

TEST(Colors, FollowTheApplicationPalette) {
    // The palette belongs to the whole application, so it is saved here and restored at the end;
    // otherwise later tests would run with the changed one.
    const QPalette saved = QGuiApplication::palette();
    QPalette dark = saved;
    // The window colour is the one thing changed, so it alone decides the appearance: 30 per
    // channel counts as dark and 240, further down, as light.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(Colors::currentAppearance(), Colors::Appearance::dark);
    // Without an argument the colour follows the current appearance, so it must match the explicit
    // dark variant.
    EXPECT_EQ(Colors::defaultTintColor(), Colors::defaultTintColor(Colors::Appearance::dark));
    EXPECT_EQ(Colors::label(), QColor(Qt::white));
    QPalette light = saved;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    QGuiApplication::setPalette(light);
    EXPECT_EQ(Colors::currentAppearance(), Colors::Appearance::light);
    // Reached even when a check above fails, because EXPECT macros record a failure and carry on.
    // An ASSERT would return early and leave the light or dark palette in place.
    QGuiApplication::setPalette(saved);
}

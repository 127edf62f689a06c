#pragma once
// The kit's icon set (our own SVG drawings, ":/icons/<name>.svg"), looked up by symbol or asset name. Symbols
// are monochrome and take the palette's text colour or a given tint; assets keep their colours.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace shelvara {

class Icons {
public:
    // Whether the set holds a drawing of that name.
    static bool contains(const QString& name);
    // True for the monochrome symbols, false for the coloured assets and unknown names.
    static bool isSymbol(const QString& name);
    // Every name in the set.
    static QStringList names();

    // The icon of that name; nullopt when the set has none.
    static std::optional<QIcon> named(const QString& name, const QColor& tint = QColor());
    // The icon of that name, or a visible stand-in (a framed question mark) for an unknown name.
    static QIcon icon(const QString& name, const QColor& tint = QColor());
    // The icon drawn into an image of the given size in pixels (the stand-in for an unknown name).
    // Symbols are drawn in the tint, or the palette's text colour when none is given.
    static QImage image(const QString& name, const QSize& size, const QColor& tint = QColor());

    // Named accessors, in the order the programs declare them.
    static QIcon icloud() { return icon(QStringLiteral("icloud")); }
    static QIcon icloudSelected() { return icon(QStringLiteral("icloud.fill")); }
    static QIcon library() { return icon(QStringLiteral("book")); }
    static QIcon librarySelected() { return icon(QStringLiteral("book.fill")); }
    static QIcon wishlist() { return icon(QStringLiteral("bookmark")); }
    static QIcon wishlistSelected() { return icon(QStringLiteral("bookmark.fill")); }
    static QIcon trash() { return icon(QStringLiteral("trash")); }
    static QIcon settingsSelected() { return icon(QStringLiteral("gear")); }
    static QIcon statistics() { return icon(QStringLiteral("chart.bar")); }
    static QIcon statisticsSelected() { return icon(QStringLiteral("chart.bar.fill")); }
    static QIcon lend() { return icon(QStringLiteral("person.2")); }
    static QIcon lendSelected() { return icon(QStringLiteral("person.2.fill")); }
    static QIcon quotes() { return icon(QStringLiteral("quote.bubble")); }
    static QIcon quotesSelected() { return icon(QStringLiteral("quote.bubble.fill")); }
    static QIcon read() { return icon(QStringLiteral("checkmark.circle.fill")); }
    static QIcon reading() { return icon(QStringLiteral("eyeglasses")); }
    static QIcon sort() { return icon(QStringLiteral("arrow.up.arrow.down")); }
    static QIcon add() { return icon(QStringLiteral("plus")); }
    static QIcon addFilled() { return icon(QStringLiteral("plus.circle.fill")); }
    static QIcon edit() { return icon(QStringLiteral("pencil")); }
    static QIcon exitEdit() { return icon(QStringLiteral("pencil.slash")); }
    static QIcon search() { return icon(QStringLiteral("magnifyingglass")); }
    static QIcon deleteIcon() { return icon(QStringLiteral("minus")); } // "delete" is a C++ keyword
    static QIcon deleteFilled() { return icon(QStringLiteral("minus.circle.fill")); }
    static QIcon compress() { return icon(QStringLiteral("rectangle.compress.vertical")); }
    static QIcon app() { return icon(QStringLiteral("app")); }
    static QIcon tag() { return icon(QStringLiteral("tag")); }
    static QIcon authors() { return icon(QStringLiteral("person")); }
    static QIcon series() { return icon(QStringLiteral("rectangle.on.rectangle.angled")); }
    static QIcon categories() { return icon(QStringLiteral("tray.2")); }
    static QIcon filter() { return icon(QStringLiteral("line.horizontal.3.decrease")); }
    static QIcon filterSelected() { return icon(QStringLiteral("line.horizontal.3.decrease.circle.fill")); }
    static QIcon fileImport() { return icon(QStringLiteral("arrow.right.arrow.left")); }
    static QIcon fileExport() { return icon(QStringLiteral("doc")); }
    static QIcon heart() { return icon(QStringLiteral("heart")); }
    static QIcon close() { return icon(QStringLiteral("xmark.circle.fill")); }
    static QIcon camera() { return icon(QStringLiteral("camera.viewfinder")); }
    static QIcon selected() { return icon(QStringLiteral("largecircle.fill.circle")); }
    static QIcon notSelected() { return icon(QStringLiteral("circle")); }
    static QIcon action() { return icon(QStringLiteral("ellipsis.circle")); }
    static QIcon appIconDefault() { return icon(QStringLiteral("app-icon-default")); }
    static QIcon appIconWhite() { return icon(QStringLiteral("app-icon-white")); }
    static QIcon appIconBlack() { return icon(QStringLiteral("app-icon-black")); }
    static QIcon appIconLaunched() { return icon(QStringLiteral("app-icon-launched")); }
    static QIcon appIconBigSur() { return icon(QStringLiteral("app-icon-big-sur")); }
    static QIcon lendPlaceholder() { return icon(QStringLiteral("user-profile")); }
    static QIcon libraryPlaceholder() { return icon(QStringLiteral("book-read")); }
    static QIcon addPlaceholder() { return icon(QStringLiteral("add")); }
    static QIcon littleCardList() { return icon(QStringLiteral("rectangle.grid.3x2")); }
    static QIcon bigCardList() { return icon(QStringLiteral("rectangle.grid.2x2")); }
    static QIcon compactList() { return icon(QStringLiteral("rectangle.grid.1x2")); }
    static QIcon standardList() { return icon(QStringLiteral("rectangle")); }
    static QIcon list() { return icon(QStringLiteral("list.dash")); }
    static QIcon rightDisclosure() { return icon(QStringLiteral("chevron.right")); }
    static QIcon ascending() { return icon(QStringLiteral("chevron.up")); }
    static QIcon descending() { return icon(QStringLiteral("chevron.down")); }
    static QIcon advancedSearch() { return icon(QStringLiteral("slider.horizontal.3")); }
    static QIcon settings() { return settingsSelected(); }
    static QIcon notRead() { return notSelected(); }
    static QIcon downDisclosure() { return descending(); }
};

} // namespace shelvara

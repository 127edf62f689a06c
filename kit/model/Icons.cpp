#include "kit/model/Icons.h"

#include "kit/model/Colors.h"
#include "kit/model/SvgIconEngine.h"
#include "platform/core/Resources.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <mutex>

namespace shelvara {

namespace {

// The coloured pictures of the set; every other drawing is a monochrome symbol.
const QSet<QString>& assetNames() {
    static const QSet<QString> names{QStringLiteral("app-icon-default"), QStringLiteral("app-icon-white"),
                                     QStringLiteral("app-icon-black"),   QStringLiteral("app-icon-launched"),
                                     QStringLiteral("app-icon-big-sur"), QStringLiteral("user-profile"),
                                     QStringLiteral("book-read"),        QStringLiteral("add")};
    return names;
}

// A framed question mark in a loud colour, so a missing drawing shows instead of an empty space.
const QByteArray& standInSvg() {
    static const QByteArray svg = QByteArrayLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
        R"(<rect x="2" y="2" width="20" height="20" rx="3" fill="none" stroke="#E0218A" stroke-width="2"/>)"
        R"(<path d="M9 9.5 C9 7.5 10.5 6.5 12 6.5 C13.8 6.5 15 7.6 15 9.2 C15 11.5 12 11.6 12 14" )"
        R"(fill="none" stroke="#E0218A" stroke-width="2" stroke-linecap="round"/>)"
        R"(<circle cx="12" cy="17.5" r="1.3" fill="#E0218A"/></svg>)");
    return svg;
}

// The drawing of that name, read once and kept; an empty array for an unknown name.
QByteArray drawing(const QString& name) {
    static std::mutex mutex;
    static QHash<QString, QByteArray> cache;
    std::lock_guard lock(mutex);
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    platform::ensureResources();
    QByteArray svg;
    // Names never leave the icon folder.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))) {
        QFile file(QStringLiteral(":/icons/%1.svg").arg(name));
        if (file.open(QIODevice::ReadOnly))
            svg = file.readAll();
    }
    cache.insert(name, svg);
    return svg;
}

} // namespace

bool Icons::contains(const QString& name) {
    return !drawing(name).isEmpty();
}

bool Icons::isSymbol(const QString& name) {
    return contains(name) && !assetNames().contains(name);
}

QStringList Icons::names() {
    platform::ensureResources();
    QStringList names;
    const QDir dir(QStringLiteral(":/icons"));
    for (const QString& file : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        names.append(file.chopped(4));
    return names;
}

std::optional<QIcon> Icons::named(const QString& name, const QColor& tint) {
    QByteArray svg = drawing(name);
    if (svg.isEmpty())
        return std::nullopt;
    return QIcon(new SvgIconEngine(std::move(svg), !assetNames().contains(name), tint));
}

QIcon Icons::icon(const QString& name, const QColor& tint) {
    if (auto found = named(name, tint))
        return *found;
    return QIcon(new SvgIconEngine(standInSvg(), false, QColor()));
}

QImage Icons::image(const QString& name, const QSize& size, const QColor& tint) {
    const QByteArray svg = drawing(name);
    if (svg.isEmpty())
        return SvgIconEngine::render(standInSvg(), size, false, QColor());
    const bool symbol = !assetNames().contains(name);
    // A list draws one icon on thousands of rows (a sidebar of every series): each drawing is rendered
    // once per size and colour, the colour a symbol is drawn in resolved first (the appearance may change).
    const QColor colour = symbol ? (tint.isValid() ? tint : Colors::label()) : QColor();
    const QString key = QStringLiteral("%1|%2x%3|%4")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(colour.isValid() ? colour.name(QColor::HexArgb) : QString());
    static std::mutex mutex;
    static QHash<QString, QImage> rendered;
    {
        std::lock_guard lock(mutex);
        if (auto found = rendered.constFind(key); found != rendered.constEnd())
            return *found;
    }
    QImage image = SvgIconEngine::render(svg, size, symbol, colour);
    std::lock_guard lock(mutex);
    if (rendered.size() >= 512)
        rendered.clear();
    rendered.insert(key, image);
    return image;
}

} // namespace shelvara

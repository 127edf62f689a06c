#pragma once
// The kit's named colours (brand, accent, tag default) and the few system colours the kit draws with.
// Colours with an appearance variant follow the application palette (dark when its window colour is dark).

#include <QColor>
#include <QString>
#include <optional>

namespace shelvara {

class Colors {
public:
    enum class Appearance { light, dark };

    // The appearance of the running application, from its palette; light without an application.
    static Appearance currentAppearance();

    // The accent colour of the interface: chart bars, one cover gradient.
    static QColor defaultTintColor();
    static QColor defaultTintColor(Appearance appearance);
    static QColor logoTintColor();
    static QColor logoGradientTop();
    static QColor logoGradientBottom();
    // The default tag colour. Fixed across appearances, so tags made in either compare equal.
    static QColor darkGreen();

    // The colour of one of the five names above ("defaultTintColor", "logoTintColor", "logoGradientTop",
    // "logoGradientBottom", "darkGreen"); nullopt for any other name.
    static std::optional<QColor> named(const QString& name);
    static std::optional<QColor> named(const QString& name, Appearance appearance);

    // System colours the kit draws with.
    static QColor systemGreen();
    static QColor darkGray();
    // The lightest system grey, the fill of search fields.
    static QColor systemGray6();
    // The colour of primary text in the current appearance.
    static QColor label();
};

} // namespace shelvara

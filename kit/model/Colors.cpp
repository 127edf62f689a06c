/*
 * Supplies the kit's colours, either directly or looked up by name. The accent, system green and
 * label colours depend on the appearance, which is worked out from the application palette on each
 * call, while the others are constants. A caller that keeps a returned colour therefore does not
 * see a later palette change.
 */
#include "kit/model/Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace shelvara {

Colors::Appearance Colors::currentAppearance() {
    // The cast gives null both without an application object and with a console-only one, so the
    // palette is read only when a GUI application exists.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Appearance::light;
    // Lightness runs from 0 to 255 and the split is at 128: a white window (255) is light, a
    // window of grey 30 is dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Appearance::dark
                                                                                : Appearance::light;
}

QColor Colors::defaultTintColor() {
    return defaultTintColor(currentAppearance());
}

QColor Colors::defaultTintColor(Appearance appearance) {
    return appearance == Appearance::dark ? QColor(0x4F, 0xB3, 0xC8) : QColor(0x1F, 0x7A, 0x8C);
}

QColor Colors::logoTintColor() {
    return QColor(0x1F, 0x7A, 0x8C);
}

QColor Colors::logoGradientTop() {
    return QColor(0x3F, 0xA7, 0xBC);
}

QColor Colors::logoGradientBottom() {
    return QColor(0x15, 0x5E, 0x6D);
}

QColor Colors::darkGreen() {
    return QColor(0x2E, 0x6B, 0x3A);
}

std::optional<QColor> Colors::named(const QString& name) {
    return named(name, currentAppearance());
}

// Names match exactly, case included. Only "defaultTintColor" uses the appearance; the other four
// give the same colour for both.
std::optional<QColor> Colors::named(const QString& name, Appearance appearance) {
    if (name == u"defaultTintColor")
        return defaultTintColor(appearance);
    if (name == u"logoTintColor")
        return logoTintColor();
    if (name == u"logoGradientTop")
        return logoGradientTop();
    if (name == u"logoGradientBottom")
        return logoGradientBottom();
    if (name == u"darkGreen")
        return darkGreen();
    return std::nullopt;
}

QColor Colors::systemGreen() {
    return currentAppearance() == Appearance::dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59);
}

QColor Colors::darkGray() {
    return QColor(0x55, 0x55, 0x55);
}

QColor Colors::systemGray6() {
    return QColor(242, 242, 247);
}

QColor Colors::label() {
    return currentAppearance() == Appearance::dark ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace shelvara

#include "kit/model/Hasher.h"

namespace shelvara {

namespace {

bool isPlainLatin1(const QString& text) {
    // Below U+0300 no character composes or decomposes canonically with its neighbours, so the text is
    // already in its canonical form and the (costly) normalisation can be skipped.
    for (QChar c : text) {
        if (c.unicode() >= 0x300)
            return false;
    }
    return true;
}

} // namespace

QString canonicalText(const QString& text) {
    return isPlainLatin1(text) ? text : text.normalized(QString::NormalizationForm_C);
}

bool textEquals(const QString& a, const QString& b) {
    if (a == b)
        return true;
    if (isPlainLatin1(a) && isPlainLatin1(b))
        return false;
    return canonicalText(a) == canonicalText(b);
}

bool textEquals(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || textEquals(*a, *b);
}

Hasher& Hasher::add(const QString& text) {
    return mix(::qHash(canonicalText(text)));
}

Hasher& Hasher::add(const QColor& color) {
    mix(::qHash(int(color.spec())));
    if (!color.isValid())
        return *this;
    const QRgba64 rgba = color.rgba64();
    return mix(::qHash(quint64(rgba)));
}

} // namespace shelvara

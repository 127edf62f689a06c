/*
 * Finds child elements by name and turns their text into optional values. single() is the gate for
 * text and for object fields, and integer() and number() pass the result of text() to the parsers,
 * so an empty optional travels through each step without special handling.
 */
#include "kit/remote/XmlMapping.h"

#include <QRegularExpression>
#include <cmath>

namespace shelvara {

std::optional<platform::XmlElement> XmlMapping::single(const platform::XmlElement& parent,
                                                       const QString& name) {
    const QList<platform::XmlElement> found = parent.children(name);
    // With two children of the name there is no telling which is meant, so the first is not taken.
    if (found.size() != 1)
        return std::nullopt;
    return found.first();
}

std::optional<QString> XmlMapping::text(const platform::XmlElement& parent, const QString& name) {
    const auto element = single(parent, name);
    if (!element || element->hasAttributes() || element->hasChildElements())
        return std::nullopt;
    return element->text();
}

std::optional<qint64> XmlMapping::integer(const platform::XmlElement& parent, const QString& name) {
    return parseInteger(text(parent, name));
}

std::optional<double> XmlMapping::number(const platform::XmlElement& parent, const QString& name) {
    return parseDouble(text(parent, name));
}

std::optional<qint64> XmlMapping::parseInteger(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    qsizetype start = 0;
    if (text->at(0) == QLatin1Char('+') || text->at(0) == QLatin1Char('-'))
        start = 1;
    // A lone sign has no digits, and the loop below would let it through.
    if (start == text->size())
        return std::nullopt;
    // Checked by hand so that only ASCII digits pass: "+12" gives 12, while "12.0" and "1 2" give
    // nothing.
    for (qsizetype i = start; i < text->size(); ++i)
        if (text->at(i) < QLatin1Char('0') || text->at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    // Digits alone do not guarantee a fit: 9223372036854775808 is one above the 64-bit maximum and
    // ends here.
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> XmlMapping::parseDouble(const std::optional<QString>& text) {
    // Accepts "4.", ".5" and "1e3" but not "." or "nan"; static, so the pattern is built once.
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (!text || !pattern.match(*text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    // The pattern does not bound the exponent, so a value too large for a double, such as "1e999",
    // is refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace shelvara

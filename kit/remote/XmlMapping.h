#pragma once
// The rules by which catalogue XML answers fill record fields: a text field takes the own text of a single
// plain child element (no attributes, no child elements); an object field a single child element of any
// kind; a list field every child element of the name. Anything missing, repeated or unconvertible leaves
// the field empty and never fails the answer.

#include "platform/net/XmlElement.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

class XmlMapping {
public:
    static std::optional<QString> text(const platform::XmlElement& parent, const QString& name);
    static std::optional<qint64> integer(const platform::XmlElement& parent, const QString& name);
    static std::optional<double> number(const platform::XmlElement& parent, const QString& name);
    // The record T::map(element) of the single child of that name.
    template <class T>
    static std::optional<T> object(const platform::XmlElement& parent, const QString& name);
    // One record for every child of that name, in document order.
    template <class T> static QList<T> list(const platform::XmlElement& parent, const QString& name);

    // An optional sign and decimal digits that fit in 64 bits.
    static std::optional<qint64> parseInteger(const std::optional<QString>& text);
    // A decimal floating-point number (sign, digits, optional fraction and exponent); nothing else.
    static std::optional<double> parseDouble(const std::optional<QString>& text);

private:
    static std::optional<platform::XmlElement> single(const platform::XmlElement& parent,
                                                      const QString& name);
};

template <class T>
std::optional<T> XmlMapping::object(const platform::XmlElement& parent, const QString& name) {
    const auto element = single(parent, name);
    if (!element)
        return std::nullopt;
    return T::map(*element);
}

template <class T> QList<T> XmlMapping::list(const platform::XmlElement& parent, const QString& name) {
    QList<T> records;
    for (const platform::XmlElement& element : parent.children(name))
        records.append(T::map(element));
    return records;
}

} // namespace shelvara

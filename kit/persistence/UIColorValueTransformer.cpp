/*
 * Writes a colour as a fixed marker followed by Qt's own stream form, and reads it back by
 * checking the marker before decoding the rest. Both directions must agree on the marker and on
 * the stream version, or stored colours stop being readable.
 */
#include "kit/persistence/UIColorValueTransformer.h"

#include <QColor>
#include <QDataStream>
#include <QIODevice>

namespace shelvara {

namespace {

// Leads every stored colour, so that other bytes are never taken for one.
const QByteArray magic = QByteArrayLiteral("SVCOLOR1");

} // namespace

const QString UIColorValueTransformer::name = QStringLiteral("UIColorValueTransformer");

QByteArray UIColorValueTransformer::transformedValue(const QVariant& value) const {
    // The type must be exactly QColor: a string naming a colour is not converted.
    if (!value.isValid() || value.metaType() != QMetaType::fromType<QColor>())
        return {};
    const QColor color = value.value<QColor>();
    if (!color.isValid())
        return {};
    QByteArray data = magic;
    // Append mode writes after the marker instead of over it.
    QDataStream stream(&data, QIODevice::Append);
    stream.setVersion(QDataStream::Qt_6_0);
    stream << color;
    return data;
}

QVariant UIColorValueTransformer::reverseTransformedValue(const QByteArray& data) const {
    if (!data.startsWith(magic))
        return {};
    QDataStream stream(data.sliced(magic.size()));
    stream.setVersion(QDataStream::Qt_6_0);
    QColor color;
    stream >> color;
    // Bytes left over after the colour also make the value absent.
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || !color.isValid())
        return {};
    return QVariant::fromValue(color);
}

void UIColorValueTransformer::registerTransformer() {
    platform::ValueTransformer::setValueTransformer(std::make_shared<UIColorValueTransformer>(), name);
}

} // namespace shelvara

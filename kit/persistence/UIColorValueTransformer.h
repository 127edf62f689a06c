#pragma once
// Stores a tag's colour (a QColor) as bytes and reads it back as the very same colour (colour model and
// 16-bit components kept). Anything that is not a colour is stored as absent; bytes that do not decode to
// a colour read as absent. Registered under its own name before the library model is used.

#include "platform/store/ValueTransformer.h"

#include <QString>

namespace shelvara {

class UIColorValueTransformer : public platform::ValueTransformer {
public:
    static const QString name; // "UIColorValueTransformer"

    QByteArray transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QByteArray& data) const override;

    // Registers a new instance under its name.
    static void registerTransformer();
};

} // namespace shelvara

#pragma once
// Turns values of a transformable attribute into stored bytes and back. Transformers are registered
// by name before a model that names them is used; an attribute names its transformer.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>

namespace platform {

class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;
    // The bytes to store for the value; a null QByteArray stores nothing (absent).
    virtual QByteArray transformedValue(const QVariant& value) const = 0;
    // The value the stored bytes hold; an invalid QVariant when they hold nothing usable.
    virtual QVariant reverseTransformedValue(const QByteArray& data) const = 0;

    static void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const QString& name);
    static std::shared_ptr<const ValueTransformer> valueTransformer(const QString& name);
};

} // namespace platform

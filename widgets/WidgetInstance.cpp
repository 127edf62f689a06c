/*
 * Turns a placed widget into the plain map the preferences keep, and back again. Both directions
 * use the same four keys, and the family goes by name rather than by enum number, so reordering
 * the enum does not change what stored widgets mean. Reading checks step by step and returns at
 * the first thing wrong, so a caller gets either a complete instance or one reason.
 */
#include "widgets/WidgetInstance.h"

#include <QJsonObject>

namespace shelvara {

QVariantMap WidgetInstance::toVariant() const {
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("kind"), kind},
                       {QStringLiteral("family"), WidgetFamilies::name(family)},
                       {QStringLiteral("configuration"), configuration.toJson().toVariantMap()}};
}

platform::Result<WidgetInstance> WidgetInstance::fromVariant(const QVariant& value) {
    auto refuse = [](const QString& why) { return platform::fail(platform::Error::generic(why)); };
    if (value.metaType() != QMetaType::fromType<QVariantMap>())
        return refuse(QStringLiteral("a widget is not a map"));
    const QVariantMap map = value.toMap();
    WidgetInstance instance;
    instance.id = map.value(QStringLiteral("id")).toString();
    instance.kind = map.value(QStringLiteral("kind")).toString();
    // A missing key reads as an empty string, so this catches absent and empty values alike.
    if (instance.id.isEmpty() || instance.kind.isEmpty())
        return refuse(QStringLiteral("a widget has no identifier or kind"));
    const auto family = WidgetFamilies::fromName(map.value(QStringLiteral("family")).toString());
    if (!family)
        return refuse(QStringLiteral("a widget has an unknown size"));
    instance.family = *family;
    const QVariant configuration = map.value(QStringLiteral("configuration"));
    // Without a configuration the default intent stays and the widget still loads; one that is
    // present has to be a map the intent can read.
    if (configuration.isValid()) {
        if (configuration.metaType() != QMetaType::fromType<QVariantMap>())
            return refuse(QStringLiteral("a widget's configuration is not a map"));
        auto intent = BookSelectionIntent::fromJson(QJsonObject::fromVariantMap(configuration.toMap()),
                                                    QStringLiteral("configuration"));
        if (!intent)
            return platform::fail(intent.error());
        instance.configuration = *intent;
    }
    return instance;
}

} // namespace shelvara

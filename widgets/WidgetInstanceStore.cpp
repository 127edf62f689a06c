/*
 * Keeps the placed widgets as one preferences value, written whole by save() and checked entry by
 * entry in load(). One bad entry costs only itself, while a value that is no list at all gives the
 * defaults. The known widgets are passed to load() because they decide which kinds and sizes
 * count.
 */
#include "widgets/WidgetInstanceStore.h"

#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "widgets/BookProgressWidget.h"
#include "widgets/BookQuoteWidget.h"

#include <QSet>
#include <cstdio>

namespace shelvara {

namespace {

void warn(const QString& message) {
    std::fprintf(stderr, "shelvara-widgets: %s\n", qPrintable(message));
}

} // namespace

WidgetInstanceStore::WidgetInstanceStore(platform::UserDefaults& userDefaults)
    : m_userDefaults(userDefaults) {}

QList<WidgetInstance> WidgetInstanceStore::defaults() {
    QList<WidgetInstance> instances;
    // Each call makes new identifiers, so two loads with nothing stored give the same widgets
    // under different ids until a list is saved.
    for (const auto& [kind, family] : {std::pair{BookProgressWidget::kindName, WidgetFamily::systemSmall},
                                       std::pair{BookProgressWidget::kindName, WidgetFamily::systemMedium},
                                       std::pair{BookQuoteWidget::kindName, WidgetFamily::systemMedium},
                                       std::pair{BookQuoteWidget::kindName, WidgetFamily::systemLarge}})
        instances.append(WidgetInstance{platform::makeUuidString(), kind, family, {}});
    return instances;
}

QList<WidgetInstance> WidgetInstanceStore::load(const Widgets& widgets) const {
    const std::optional<QVariant> stored = m_userDefaults.object(instancesKey);
    // An absent value gives the defaults, but a stored empty list does not: it passes through the
    // loop below and gives an empty board.
    if (!stored)
        return defaults();
    if (stored->metaType() != QMetaType::fromType<QVariantList>()) {
        warn(QStringLiteral("the stored widgets are unreadable; showing the default widgets"));
        return defaults();
    }
    QList<WidgetInstance> instances;
    QSet<QString> seen;
    for (const QVariant& value : stored->toList()) {
        auto instance = WidgetInstance::fromVariant(value);
        if (!instance) {
            warn(QStringLiteral("a stored widget is left out: %1").arg(instance.error().message()));
            continue;
        }
        const auto widget = widgets.widget(instance->kind);
        if (!widget || !widget->supports(instance->family) || seen.contains(instance->id)) {
            warn(QStringLiteral("a stored widget is left out: %1 in size %2")
                     .arg(instance->kind.left(64), WidgetFamilies::name(instance->family)));
            continue;
        }
        // Recorded only once accepted, so an entry refused for its kind or size does not block a
        // later good one with the same identifier; among good ones the first wins.
        seen.insert(instance->id);
        instances.append(*instance);
    }
    return instances;
}

void WidgetInstanceStore::save(const QList<WidgetInstance>& instances) {
    QVariantList list;
    for (const WidgetInstance& instance : instances)
        list.append(instance.toVariant());
    m_userDefaults.set(instancesKey, list);
}

} // namespace shelvara

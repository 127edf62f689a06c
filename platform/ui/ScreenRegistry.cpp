/*
 * Keeps factories in a map sorted by group, then identifier, which is why identifiers come out
 * sorted. Registration objects fill it during static initialisation, and instantiate looks names
 * up later.
 */
#include "platform/ui/ScreenRegistry.h"

#include "platform/core/Fatal.h"

namespace platform {

ScreenRegistry& ScreenRegistry::shared() {
    // Built on first use, so registrations in other source files work whatever order their statics
    // are initialised in.
    static ScreenRegistry registry;
    return registry;
}

void ScreenRegistry::registerScreen(const QString& group, const QString& identifier, Factory factory) {
    // Registering the same pair again replaces the earlier factory.
    m_factories[{group, identifier}] = std::move(factory);
}

bool ScreenRegistry::contains(const QString& group, const QString& identifier) const {
    return m_factories.count({group, identifier}) > 0;
}

QStringList ScreenRegistry::identifiers(const QString& group) const {
    QStringList found;
    for (const auto& [key, factory] : m_factories)
        if (key.first == group)
            found.append(key.second);
    return found;
}

std::shared_ptr<ViewController> ScreenRegistry::instantiate(const QString& group,
                                                            const QString& identifier) const {
    auto it = m_factories.find({group, identifier});
    // An empty factory counts as unknown here, though contains reports it. The iterator is used
    // below, so fatalError must not return.
    if (it == m_factories.end() || !it->second)
        fatalError("ScreenRegistry",
                   QStringLiteral("Storyboard (%1) doesn't contain a view controller with identifier '%2'")
                       .arg(group, identifier));
    auto screen = it->second();
    if (!screen)
        fatalError("ScreenRegistry",
                   QStringLiteral("The factory of '%2' in storyboard (%1) made no view controller")
                       .arg(group, identifier));
    return screen;
}

} // namespace platform

#pragma once
// Screens made by name: a screen class registers a factory under its class name in its group
// (SHELVARA_REGISTER_SCREEN in its source file), and Storyboarded<T>::instantiate(group) makes a new one.
// The identifier is the class name without its namespace. An unregistered name, or a factory that makes
// another class, ends the process.

#include "app/shell/flow/AppStoryboard.h"
#include "platform/core/Fatal.h"
#include "platform/ui/ScreenRegistry.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace shelvara {

// The class's name as the compiler writes it, namespaces dropped: "shelvara::StatisticsViewController" gives
// "StatisticsViewController".
QString screenIdentifier(const std::type_info& type);

template <class T> class Storyboarded {
public:
    static std::shared_ptr<T> instantiate(AppStoryboard storyboard) {
        const QString identifier = screenIdentifier(typeid(T));
        auto screen = platform::ScreenRegistry::shared().instantiate(storyboardName(storyboard), identifier);
        auto typed = std::dynamic_pointer_cast<T>(screen);
        if (!typed)
            platform::fatalError("Storyboarded",
                                 QStringLiteral("The view controller '%1' of storyboard (%2) is not a %1")
                                     .arg(identifier, storyboardName(storyboard)));
        return typed;
    }
};

} // namespace shelvara

// Registers Class (a platform::ViewController made with its default constructor) in the group.
#define SHELVARA_REGISTER_SCREEN(Class, storyboard)                                                          \
    namespace {                                                                                              \
    const platform::ScreenRegistry::Registration                                                             \
        Class##ScreenRegistration(::shelvara::storyboardName(storyboard),                                    \
                                  ::shelvara::screenIdentifier(typeid(Class)),                               \
                                  [] { return platform::ViewController::make<Class>(); });                   \
    }

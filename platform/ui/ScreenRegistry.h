#pragma once
// Screens are built in code; this registry maps a group name and a screen identifier (its class name) to a
// factory, so that a screen can be made by name. Asking for a name that was never registered is a
// programming error and ends the process.

#include "platform/ui/ViewController.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

namespace platform {

class ScreenRegistry {
public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;

    static ScreenRegistry& shared();

    void registerScreen(const QString& group, const QString& identifier, Factory factory);
    bool contains(const QString& group, const QString& identifier) const;
    // The identifiers registered in the group, in order.
    QStringList identifiers(const QString& group) const;
    // A new screen from the factory; fatal when the name is unknown or the factory makes nothing.
    std::shared_ptr<ViewController> instantiate(const QString& group, const QString& identifier) const;

    // Registers a screen at start-up: a static Registration in the screen's source file.
    struct Registration {
        Registration(const QString& group, const QString& identifier, Factory factory) {
            shared().registerScreen(group, identifier, std::move(factory));
        }
    };

private:
    std::map<std::pair<QString, QString>, Factory> m_factories;
};

} // namespace platform

#pragma once
// What the application offers for its icon: whether another icon can be chosen, the name of the one in
// use (none for the primary icon) and changing it. The icon list holds it through this interface so that
// a stand-in can take its place.

#include "platform/core/Error.h"

#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

class AlternateIconHost {
public:
    // No error when the icon changed. It may run on any thread.
    using Completion = std::function<void(std::optional<platform::Error>)>;

    virtual ~AlternateIconHost() = default;
    virtual bool supportsAlternateIcons() const = 0;
    virtual std::optional<QString> alternateIconName() const = 0;
    // An absent name brings the primary icon back.
    virtual void setAlternateIconName(const std::optional<QString>& name, Completion completion) = 0;
};

} // namespace shelvara

#pragma once
// One row of the onboarding sheet: a symbol, a heading and a short text, and the colour of the symbol.

#include <QColor>
#include <QIcon>
#include <QString>
#include <optional>

namespace shelvara {

struct OnboardingViewModel {
    std::optional<QIcon> image;
    std::optional<QString> title;
    std::optional<QString> message;
    std::optional<QColor> tintColor;
};

} // namespace shelvara

#pragma once
// The sections of the settings list, in the order they are shown: the library's data, the application's
// look and feel, and information about the application.

#include <QHashFunctions>
#include <array>

namespace shelvara {

enum class SettingSection { data, other, info };

inline constexpr std::array<SettingSection, 3> allSettingSections{SettingSection::data, SettingSection::other,
                                                                  SettingSection::info};

inline size_t qHash(SettingSection section, size_t seed = 0) {
    return ::qHash(static_cast<int>(section), seed);
}

} // namespace shelvara

#pragma once
// The position of an item in a sectioned list: the section index and the item's index within it.

#include <QtGlobal>
#include <compare>
#include <functional>

namespace platform {

struct IndexPath {
    int section = 0;
    int item = 0;

    auto operator<=>(const IndexPath&) const = default;
};

} // namespace platform

template <> struct std::hash<platform::IndexPath> {
    std::size_t operator()(const platform::IndexPath& path) const noexcept {
        return std::hash<long long>()((static_cast<long long>(path.section) << 32) ^
                                      static_cast<unsigned>(path.item));
    }
};

#pragma once
// Hashing of snapshot identifiers: std::hash when the type has one, else Qt's qHash, so that both the
// standard types and the Qt-style value types of the kit can identify items.

#include <QHash>
#include <concepts>
#include <cstddef>
#include <functional>

namespace platform {

template <class T>
concept StdHashable = requires(const T& value) {
    { std::hash<T>{}(value) } -> std::convertible_to<std::size_t>;
};

template <class T>
concept QtHashable = requires(const T& value) {
    { qHash(value, std::size_t(0)) } -> std::convertible_to<std::size_t>;
};

template <class T> struct ItemHash {
    std::size_t operator()(const T& value) const {
        if constexpr (StdHashable<T>)
            return std::hash<T>{}(value);
        else {
            static_assert(QtHashable<T>, "snapshot identifiers need std::hash or qHash");
            return static_cast<std::size_t>(qHash(value, std::size_t(0)));
        }
    }
};

} // namespace platform

#include "app/shell/window/SidebarItem.h"

namespace shelvara {

size_t qHash(const SidebarItem& item, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.id);
    seed = combine(seed, static_cast<int>(item.type));
    seed = combine(seed, item.title);
    seed = combine(seed, item.subtitle.has_value());
    if (item.subtitle)
        seed = combine(seed, *item.subtitle);
    seed = combine(seed, item.image.has_value());
    // Equal pictures have equal sizes; the pixels themselves are compared by equality only.
    if (item.image)
        seed = combine(seed, ::qHash(item.image->width() * 65536 + item.image->height()));
    return seed;
}

} // namespace shelvara

#pragma once
// One entry of the sidebar and the sections it belongs to. An entry is identified in the list by all of
// its fields: a changed title or picture makes it another entry.

#include <QHashFunctions>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

// The raw value is the section's index in the list.
enum class SidebarSection { main = 0, readingStatus = 1, tags = 2, series = 3 };

enum class SidebarItemType { header = 0, row = 1, expandableRow = 2 };

struct SidebarItem {
    QString id;
    SidebarItemType type = SidebarItemType::row;
    // Shown as plain text, already localised.
    QString title;
    std::optional<QString> subtitle;
    std::optional<QImage> image;

    bool operator==(const SidebarItem& other) const = default;
};

size_t qHash(const SidebarItem& item, size_t seed = 0);

inline size_t qHash(SidebarSection section, size_t seed = 0) {
    return ::qHash(static_cast<int>(section), seed);
}

} // namespace shelvara

template <> struct std::hash<shelvara::SidebarItem> {
    size_t operator()(const shelvara::SidebarItem& item) const { return shelvara::qHash(item); }
};

template <> struct std::hash<shelvara::SidebarSection> {
    size_t operator()(shelvara::SidebarSection section) const {
        return std::hash<int>()(static_cast<int>(section));
    }
};

#pragma once
// A row of the settings list and of the filter list: an icon, a title, what the row stands for, and its
// right-hand side (nothing, a chevron that gives way to a red count badge, or a switch). Rows are the same
// item when title, icon and count agree; the action, the accessory and the switch state take no part.

#include <QHashFunctions>
#include <QIcon>
#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

enum class IconCellAccessory { none, detail, switcher };

enum class IconCellAction {
    manageTags,
    manageSeries,
    manageAuthors,
    manageCategories,
    manageLending,
    fileImport,
    fileExport,
    deleteAll,
    about,
    contact,
    reduceHaptic,
    selectIcon,
    selectTags,
    selectSeries,
    selectCategory,
    selectAuthors,
    selectReadStatus,
};
inline size_t qHash(IconCellAction action, size_t seed = 0) {
    return ::qHash(static_cast<int>(action), seed);
}

struct IconCellItem {
    std::optional<QIcon> icon;
    QString title;
    IconCellAction action = IconCellAction::manageTags;
    IconCellAccessory accessory = IconCellAccessory::none;
    // For a switch row, whether the switch is on (absent counts as off).
    std::optional<bool> accessoryInfo;
    // For a chevron row, the number in the badge; 0 or less shows the chevron.
    int count = 0;

    // Icons compare as objects (a copy of the same icon is equal).
    bool operator==(const IconCellItem& other) const;
};

size_t qHash(const IconCellItem& item, size_t seed = 0);

} // namespace shelvara

template <> struct std::hash<shelvara::IconCellItem> {
    size_t operator()(const shelvara::IconCellItem& item) const { return shelvara::qHash(item); }
};

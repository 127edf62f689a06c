#pragma once
// One row of a pick list: an identifier, a title (plain text), an optional colour (drawn as a dot) and
// image, and the domain value behind it. Rows are identified by identifier, title, colour and image; the
// domain value takes no part, so no two rows of a list may agree on the other four.

#include <QColor>
#include <QHashFunctions>
#include <QImage>
#include <QString>
#include <any>
#include <functional>
#include <optional>

namespace shelvara {

struct SelectableItem {
    QString id;
    QString title;
    std::optional<QColor> color;
    std::optional<QImage> image;
    std::any associatedItem;

    // Images compare as objects: a copy of the same image is equal, a different image with the same pixels is
    // not.
    bool operator==(const SelectableItem& other) const;
    template <class T> const T* associated() const { return std::any_cast<T>(&associatedItem); }
};

size_t qHash(const SelectableItem& item, size_t seed = 0);

enum class SelectableItemSection { section1, section2 };
inline size_t qHash(SelectableItemSection section, size_t seed = 0) {
    return ::qHash(static_cast<int>(section), seed);
}

} // namespace shelvara

template <> struct std::hash<shelvara::SelectableItem> {
    size_t operator()(const shelvara::SelectableItem& item) const { return shelvara::qHash(item); }
};

#pragma once
// One row of the import screen's column-mapping list: the field it maps (none for the file row), the
// text shown, the chosen column (or the file's name) and the placeholder shown while none is chosen.

#include "kit/transfer/ImportHeaderItem.h"

#include <QHash>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

namespace shelvara {

class ImportItem {
public:
    ImportItem(QString id, std::optional<ImportHeaderItem> item, QString title,
               std::optional<QString> name = std::nullopt, QString placeholder = {});

    const QString& id() const { return m_id; }
    const std::optional<ImportHeaderItem>& item() const { return m_item; }
    const QString& title() const { return m_title; }

    std::optional<QString> name;
    QString placeholder;

    bool operator==(const ImportItem& other) const;
    // Combines, in order: id; 0 for an absent item or 1 and its raw value; title; 0 for an absent name
    // or 1 and the name; placeholder.
    std::size_t hash(std::size_t seed = 0) const;

private:
    QString m_id;
    std::optional<ImportHeaderItem> m_item;
    QString m_title;
};

inline size_t qHash(const ImportItem& item, size_t seed = 0) {
    return item.hash(seed);
}

} // namespace shelvara

template <> struct std::hash<shelvara::ImportItem> {
    std::size_t operator()(const shelvara::ImportItem& item) const { return item.hash(); }
};

#pragma once
// One row of the editable name lists (series, categories, and the rows of the tag and author lists): an
// identifier, the name as shown and edited (empty for a row just added) and an optional colour. The whole
// value identifies the row, so a row whose name changed is another row at the next reload.

#include "kit/model/InsertItemProtocol.h"

#include <QColor>
#include <QHashFunctions>
#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

class InsertItem : public InsertItemProtocol {
public:
    InsertItem(QString id, QString name, std::optional<QColor> color = std::nullopt)
        : m_id(std::move(id)), m_name(std::move(name)), m_color(std::move(color)) {}
    InsertItem(const InsertItem&) = default;
    InsertItem& operator=(const InsertItem&) = default;

    QString id() const override { return m_id; }
    QString name() const override { return m_name; }
    void setName(const QString& name) override { m_name = name; }
    std::optional<QColor> color() const override { return m_color; }
    void setColor(const std::optional<QColor>& color) override { m_color = color; }

    bool operator==(const InsertItem& other) const;

private:
    QString m_id;
    QString m_name;
    std::optional<QColor> m_color;
};

size_t qHash(const InsertItem& item, size_t seed = 0);

// The one section of the editable lists (and of the quote bubbles).
enum class InsertSection { section1 };
inline size_t qHash(InsertSection section, size_t seed = 0) {
    return ::qHash(static_cast<int>(section), seed);
}

} // namespace shelvara

template <> struct std::hash<shelvara::InsertItem> {
    size_t operator()(const shelvara::InsertItem& item) const { return shelvara::qHash(item); }
};

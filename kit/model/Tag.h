#pragma once
// A coloured label that books carry. Equality and hashing cover identifier, name and colour; the book
// count is only what was counted when the tag was read and takes no part in them.

#include "kit/model/InsertItemProtocol.h"

#include <QColor>
#include <QHashFunctions>
#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

class Tag : public InsertItemProtocol {
public:
    // Without a colour argument the tag gets the kit colour "darkGreen".
    Tag(QString id, QString name, qint64 associatedBooksCount);
    // An explicitly absent colour stays absent.
    Tag(QString id, QString name, std::optional<QColor> color, qint64 associatedBooksCount);

    QString id() const override { return m_id; }
    QString name() const override { return m_name; }
    void setName(const QString& name) override { m_name = name; }
    std::optional<QColor> color() const override { return m_color; }
    void setColor(const std::optional<QColor>& color) override { m_color = color; }
    qint64 associatedBooksCount() const { return m_associatedBooksCount; }
    void setAssociatedBooksCount(qint64 count) { m_associatedBooksCount = count; }

    bool operator==(const Tag& other) const;

private:
    QString m_id;
    QString m_name;
    std::optional<QColor> m_color;
    qint64 m_associatedBooksCount = 0;
};

size_t qHash(const Tag& tag, size_t seed = 0);

} // namespace shelvara

template <> struct std::hash<shelvara::Tag> {
    size_t operator()(const shelvara::Tag& value) const { return shelvara::qHash(value); }
};

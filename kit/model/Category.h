#pragma once
// A category books are filed under: an identifier and a name trimmed of white space when made.

#include <QHashFunctions>
#include <QString>
#include <functional>

namespace shelvara {

class Category {
public:
    // The name is trimmed of the tab and Unicode space separators (not line breaks).
    Category(QString id, const QString& name);

    const QString& id() const { return m_id; }
    void setId(QString id) { m_id = std::move(id); }
    const QString& name() const { return m_name; }
    void setName(QString name) { m_name = std::move(name); }

    bool operator==(const Category& other) const;

private:
    QString m_id;
    QString m_name;
};

size_t qHash(const Category& category, size_t seed = 0);

} // namespace shelvara

template <> struct std::hash<shelvara::Category> {
    size_t operator()(const shelvara::Category& value) const { return shelvara::qHash(value); }
};

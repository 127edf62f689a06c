#pragma once
// A series of books: a fixed identifier and a name, both kept as given.

#include <QHashFunctions>
#include <QString>
#include <functional>

namespace shelvara {

class Series {
public:
    Series(QString id, QString name) : m_id(std::move(id)), m_name(std::move(name)) {}

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    void setName(QString name) { m_name = std::move(name); }

    bool operator==(const Series& other) const;

private:
    QString m_id;
    QString m_name;
};

size_t qHash(const Series& series, size_t seed = 0);

} // namespace shelvara

template <> struct std::hash<shelvara::Series> {
    size_t operator()(const shelvara::Series& value) const { return shelvara::qHash(value); }
};

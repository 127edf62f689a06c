#pragma once
// A person books are lent to. Equality and hashing cover every field, the count of lent books included.

#include <QHashFunctions>
#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

class Contact {
public:
    Contact(QString id, std::optional<QString> name, std::optional<QString> surname,
            qint64 associatedBooksCount);
    // Name and surname left out: both absent.
    Contact(QString id, qint64 associatedBooksCount);

    const QString& id() const { return m_id; }
    const std::optional<QString>& name() const { return m_name; }
    void setName(std::optional<QString> name) { m_name = std::move(name); }
    const std::optional<QString>& surname() const { return m_surname; }
    void setSurname(std::optional<QString> surname) { m_surname = std::move(surname); }
    qint64 associatedBooksCount() const { return m_associatedBooksCount; }
    void setAssociatedBooksCount(qint64 count) { m_associatedBooksCount = count; }

    // Name then surname, absent parts left out, joined by one space.
    QString completeName() const;

    bool operator==(const Contact& other) const;

private:
    QString m_id;
    std::optional<QString> m_name;
    std::optional<QString> m_surname;
    qint64 m_associatedBooksCount = 0;
};

size_t qHash(const Contact& contact, size_t seed = 0);

} // namespace shelvara

template <> struct std::hash<shelvara::Contact> {
    size_t operator()(const shelvara::Contact& value) const { return shelvara::qHash(value); }
};

#pragma once
// A writer of books: an identifier with an optional name and surname, trimmed of white space when made.

#include <QHashFunctions>
#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

class Author {
public:
    // Name and surname, when present, are trimmed of the tab and Unicode space separators (not line
    // breaks); absent stays absent.
    explicit Author(QString id, std::optional<QString> name = std::nullopt,
                    std::optional<QString> surname = std::nullopt);
    // A fresh UUID identifier, and name and surname split at the last space of the text: the part before
    // is the name, the part after the surname, each trimmed; without a space there is no name and the
    // whole text, untrimmed, is the surname ('Alpha Beta Gamma' gives 'Alpha Beta' and 'Gamma').
    static Author fromCompleteName(const QString& completeName);

    const QString& id() const { return m_id; }
    void setId(QString id) { m_id = std::move(id); }
    const std::optional<QString>& name() const { return m_name; }
    void setName(std::optional<QString> name) { m_name = std::move(name); }
    const std::optional<QString>& surname() const { return m_surname; }
    void setSurname(std::optional<QString> surname) { m_surname = std::move(surname); }

    // Name then surname, absent parts left out, joined by one space (an empty part still counts).
    QString completeNameSurname() const;
    // Surname then name, the same way.
    QString completeSurnameName() const;
    // Surname then name of the given parts, absent parts left out, joined by one space.
    static QString composeName(const std::optional<QString>& name, const std::optional<QString>& surname);

    bool operator==(const Author& other) const;

private:
    QString m_id;
    std::optional<QString> m_name;
    std::optional<QString> m_surname;
};

size_t qHash(const Author& author, size_t seed = 0);

} // namespace shelvara

template <> struct std::hash<shelvara::Author> {
    size_t operator()(const shelvara::Author& value) const { return shelvara::qHash(value); }
};

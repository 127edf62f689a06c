/*
 * Makes, compares and hashes contacts and joins their names for display. An absent name or surname
 * stays a separate state from an empty text.
 */
#include "kit/model/Contact.h"

#include "kit/model/Hasher.h"

#include <QStringList>

namespace shelvara {

Contact::Contact(QString id, std::optional<QString> name, std::optional<QString> surname,
                 qint64 associatedBooksCount)
    : m_id(std::move(id)), m_name(std::move(name)), m_surname(std::move(surname)),
      m_associatedBooksCount(associatedBooksCount) {}

Contact::Contact(QString id, qint64 associatedBooksCount)
    : Contact(std::move(id), std::nullopt, std::nullopt, associatedBooksCount) {}

QString Contact::completeName() const {
    // Absence is what drops a part, not emptiness: "Ann" with no surname gives "Ann", two absent
    // parts give an empty text, and an empty name with "Lee" gives " Lee".
    QStringList parts;
    if (m_name)
        parts.append(*m_name);
    if (m_surname)
        parts.append(*m_surname);
    return parts.join(QLatin1Char(' '));
}

bool Contact::operator==(const Contact& other) const {
    return textEquals(m_id, other.m_id) && textEquals(m_name, other.m_name) &&
           textEquals(m_surname, other.m_surname) && m_associatedBooksCount == other.m_associatedBooksCount;
}

// Takes in the same four fields as operator==; a field hashed here but not compared there would
// let equal contacts have different hashes.
size_t qHash(const Contact& contact, size_t seed) {
    return Hasher(seed)
        .add(contact.id())
        .add(contact.name())
        .add(contact.surname())
        .add(contact.associatedBooksCount())
        .result();
}

} // namespace shelvara

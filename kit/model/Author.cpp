/*
 * Builds author values from a full text or from parts, and composes, compares and hashes them.
 * Both display orders come from one joining helper and differ only in the order of its arguments.
 * Equality and hash take the same three fields, so a change to one needs the same change in the
 * other.
 */
#include "kit/model/Author.h"

#include "kit/model/Hasher.h"
#include "kit/model/TextHelpers.h"
#include "platform/core/Uuid.h"

#include <QStringList>

namespace shelvara {

namespace {

// An absent part adds nothing, so no stray space appears; a present but empty part still does, so
// '' and 'Gamma' give ' Gamma'.
QString joinPresent(const std::optional<QString>& first, const std::optional<QString>& second) {
    QStringList parts;
    if (first)
        parts.append(*first);
    if (second)
        parts.append(*second);
    return parts.join(QLatin1Char(' '));
}

} // namespace

Author::Author(QString id, std::optional<QString> name, std::optional<QString> surname)
    : m_id(std::move(id)), m_name(TextHelpers::trimmed(name)), m_surname(TextHelpers::trimmed(surname)) {}

Author Author::fromCompleteName(const QString& completeName) {
    const qsizetype space = completeName.lastIndexOf(QLatin1Char(' '));
    if (space < 0) {
        // Without a space the whole text is the surname, kept untrimmed.
        Author author(platform::makeUuidString());
        // Set through the setter because the constructor would trim it.
        author.setSurname(completeName);
        return author;
    }
    // For 'Alpha Beta Gamma' the last space is at index 10: left(10) is 'Alpha Beta' and mid(11)
    // is 'Gamma'.
    return Author(platform::makeUuidString(), completeName.left(space), completeName.mid(space + 1));
}

QString Author::completeNameSurname() const {
    return joinPresent(m_name, m_surname);
}

QString Author::completeSurnameName() const {
    return composeName(m_name, m_surname);
}

QString Author::composeName(const std::optional<QString>& name, const std::optional<QString>& surname) {
    return joinPresent(surname, name);
}

bool Author::operator==(const Author& other) const {
    return textEquals(m_id, other.m_id) && textEquals(m_name, other.m_name) &&
           textEquals(m_surname, other.m_surname);
}

size_t qHash(const Author& author, size_t seed) {
    return Hasher(seed).add(author.id()).add(author.name()).add(author.surname()).result();
}

} // namespace shelvara

#include "kit/persistence/WriterNameMemo.h"

namespace shelvara {

void WriterNameMemo::invalidate() {
    m_valid = false;
    m_bySurname.clear();
}

void WriterNameMemo::checkVersion(std::optional<qint64> version) {
    if (!m_valid)
        return;
    if (!version || (m_version && *m_version != *version)) {
        invalidate();
        return;
    }
    m_version = version;
}

std::optional<QString> WriterNameMemo::partKey(const std::optional<QString>& part) {
    // "0" for an absent part (NULL in the store), "1" and the text for a present one. An empty text is
    // left to the store: whether it was kept as empty or absent is the store's to say.
    if (!part)
        return QStringLiteral("0");
    if (part->isEmpty())
        return std::nullopt;
    return u'1' + *part;
}

QStringList WriterNameMemo::surnamesToRead(const QList<Author>& authors) const {
    QStringList surnames;
    if (!m_valid)
        return surnames;
    QSet<QString> listed;
    for (const Author& author : authors) {
        const std::optional<QString> surname = author.surname();
        if (!surname || surname->isEmpty() || m_bySurname.contains(*surname) || listed.contains(*surname))
            continue;
        listed.insert(*surname);
        surnames.append(*surname);
    }
    return surnames;
}

void WriterNameMemo::didRead(const QStringList& surnames, const std::vector<CDWriterPtr>& writers) {
    if (!m_valid)
        return;
    for (const QString& surname : surnames)
        m_bySurname[surname];
    for (const CDWriterPtr& writer : writers) {
        const std::optional<QString> surname = writer->surname();
        const std::optional<QString> name = partKey(writer->name());
        if (!surname || !name || !m_bySurname.contains(*surname))
            continue;
        auto& names = m_bySurname[*surname];
        if (!names.contains(*name))
            names.insert(*name, writer);
    }
}

std::optional<CDWriterPtr> WriterNameMemo::find(const Author& author) const {
    if (!m_valid)
        return std::nullopt;
    const std::optional<QString> surname = author.surname();
    const std::optional<QString> name = partKey(author.name());
    if (!surname || surname->isEmpty() || !name)
        return std::nullopt;
    const auto names = m_bySurname.constFind(*surname);
    if (names == m_bySurname.cend())
        return std::nullopt;
    const auto found = names->constFind(*name);
    if (found == names->cend())
        return CDWriterPtr();
    const CDWriterPtr& writer = *found;
    // A writer this run renamed or deleted since is asked of the store again, as is the name it lost.
    if (writer->isDeleted() || !writer->managedObjectContext() || writer->surname() != surname ||
        partKey(writer->name()) != name)
        return std::nullopt;
    return writer;
}

void WriterNameMemo::didSave(const std::vector<CDWriterPtr>& writers) {
    if (!m_valid)
        return;
    for (const CDWriterPtr& writer : writers) {
        if (writer->isDeleted() || !writer->managedObjectContext())
            continue;
        const std::optional<QString> surname = writer->surname();
        const std::optional<QString> name = partKey(writer->name());
        if (!surname || !name)
            continue;
        auto names = m_bySurname.find(*surname);
        if (names == m_bySurname.end())
            continue; // a surname never read: the store is asked for it, and finds this writer
        auto known = names->find(*name);
        if (known == names->end())
            names->insert(*name, writer);
        else if (writer->objectID().primaryKey() < (*known)->objectID().primaryKey())
            *known = writer;
    }
}

} // namespace shelvara

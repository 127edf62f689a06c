#include "kit/persistence/WriterNameMemo.h"

namespace shelvara {

void WriterNameMemo::invalidate() {
    m_valid = false;
    m_surnames.clear();
    m_byName.clear();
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

std::optional<size_t> WriterNameMemo::nameKey(const std::optional<QString>& surname,
                                              const std::optional<QString>& name) {
    // Empty parts are left to the store: whether it kept them as empty or absent is the store's to say.
    if (!surname || surname->isEmpty() || (name && name->isEmpty()))
        return std::nullopt;
    const size_t absentName = size_t(0x9e3779b97f4a7c15ull);
    return qHash(*surname, 0) * 31u + (name ? qHash(*name, 1) : absentName);
}

QStringList WriterNameMemo::surnamesToRead(const QList<Author>& authors) const {
    QStringList surnames;
    if (!m_valid)
        return surnames;
    QSet<QString> listed;
    for (const Author& author : authors) {
        const std::optional<QString>& surname = author.surname();
        if (!surname || surname->isEmpty() || m_surnames.contains(*surname) || listed.contains(*surname))
            continue;
        listed.insert(*surname);
        surnames.append(*surname);
    }
    return surnames;
}

void WriterNameMemo::note(const CDWriterPtr& writer) {
    const std::optional<size_t> key = nameKey(writer->surname(), writer->name());
    if (!key)
        return;
    // The first of equal names in key order, as the store's look-up finds it. Two names may share a key:
    // a look-up checks the names of the writer it finds, and asks the store when they differ.
    CDWriterPtr& kept = m_byName[*key];
    if (!kept || writer->objectID().primaryKey() < kept->objectID().primaryKey())
        kept = writer;
}

void WriterNameMemo::didRead(const QStringList& surnames, const std::vector<CDWriterPtr>& writers) {
    if (!m_valid)
        return;
    for (const QString& surname : surnames)
        m_surnames.insert(surname);
    for (const CDWriterPtr& writer : writers)
        note(writer);
}

std::optional<CDWriterPtr> WriterNameMemo::find(const Author& author) const {
    if (!m_valid)
        return std::nullopt;
    const std::optional<size_t> key = nameKey(author.surname(), author.name());
    if (!key)
        return std::nullopt;
    const auto found = m_byName.constFind(*key);
    if (found == m_byName.cend())
        return m_surnames.contains(*author.surname()) ? std::optional<CDWriterPtr>(CDWriterPtr())
                                                      : std::nullopt;
    const CDWriterPtr& writer = *found;
    // Another name with the same key, or a writer this run renamed or deleted since: the store is asked.
    if (writer->isDeleted() || !writer->managedObjectContext() || writer->surname() != author.surname() ||
        writer->name() != author.name())
        return std::nullopt;
    return writer;
}

void WriterNameMemo::didSave(const std::vector<platform::ManagedObjectPtr>& writers) {
    if (!m_valid)
        return;
    // Writers of surnames never read are kept too: no look-up uses them before their surname is read,
    // and the read keeps whichever of equal names comes first.
    for (const platform::ManagedObjectPtr& record : writers)
        if (!record->isDeleted() && record->managedObjectContext())
            note(std::static_pointer_cast<CDWriter>(record));
}

} // namespace shelvara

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

QStringList WriterNameMemo::surnamesToRead(const QList<Author>& authors) const {
    QStringList surnames;
    if (!m_valid)
        return surnames;
    QSet<QString> listed;
    for (const Author& author : authors) {
        const std::optional<QString>& surname = author.surname();
        if (!surname || surname->isEmpty() || m_bySurname.contains(*surname) || listed.contains(*surname))
            continue;
        listed.insert(*surname);
        surnames.append(*surname);
    }
    return surnames;
}

CDWriterPtr* WriterNameMemo::slot(Names& names, const std::optional<QString>& name, bool make) {
    // An empty name is left to the store: whether it was kept as empty or absent is the store's to say.
    if (!name)
        return &names.unnamed;
    if (name->isEmpty())
        return nullptr;
    if (make)
        return &names.named[*name];
    const auto found = names.named.find(*name);
    return found == names.named.end() ? nullptr : &*found;
}

void WriterNameMemo::note(const CDWriterPtr& writer, bool read) {
    const std::optional<QString> surname = writer->surname();
    if (!surname)
        return;
    const auto names = m_bySurname.find(*surname);
    if (names == m_bySurname.end())
        return; // a surname never read: the store is asked for it, and finds this writer
    CDWriterPtr* kept = slot(*names, writer->name(), true);
    if (!kept)
        return;
    // The first of equal names in key order: a read lists them so, and a written writer that is new has a
    // key after every stored one.
    if (!*kept || (!read && writer->objectID().primaryKey() < (*kept)->objectID().primaryKey()))
        *kept = writer;
}

void WriterNameMemo::didRead(const QStringList& surnames, const std::vector<CDWriterPtr>& writers) {
    if (!m_valid)
        return;
    for (const QString& surname : surnames)
        m_bySurname[surname];
    for (const CDWriterPtr& writer : writers)
        note(writer, true);
}

std::optional<CDWriterPtr> WriterNameMemo::find(const Author& author) {
    if (!m_valid)
        return std::nullopt;
    const std::optional<QString>& surname = author.surname();
    if (!surname || surname->isEmpty())
        return std::nullopt;
    const auto names = m_bySurname.find(*surname);
    if (names == m_bySurname.end())
        return std::nullopt;
    const std::optional<QString>& name = author.name();
    if (name && name->isEmpty())
        return std::nullopt;
    const CDWriterPtr* kept = slot(*names, name, false);
    if (!kept || !*kept)
        return CDWriterPtr();
    const CDWriterPtr& writer = *kept;
    // A writer this run renamed or deleted since is asked of the store again, as is the name it lost.
    if (writer->isDeleted() || !writer->managedObjectContext() || writer->surname() != surname ||
        writer->name() != name)
        return std::nullopt;
    return writer;
}

void WriterNameMemo::didSave(const std::vector<platform::ManagedObjectPtr>& writers) {
    if (!m_valid)
        return;
    for (const platform::ManagedObjectPtr& record : writers)
        if (!record->isDeleted() && record->managedObjectContext())
            note(std::static_pointer_cast<CDWriter>(record), false);
}

} // namespace shelvara

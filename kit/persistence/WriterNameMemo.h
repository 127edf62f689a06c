#pragma once
// What a bulk write knows, across its batches, of the stored writers by their exact name and surname: the
// look-up by name that each new writer of an import needs (the identifiers an import gives are always new)
// answered from memory instead of one query per writer. The stored writers of each surname are read once,
// the first time a batch names it; the writers each saved batch wrote are added. The memo stands for the
// store only while nobody else writes to it: a write of another connection, or a batch whose save failed,
// ends it, and the look-ups are asked of the store again. Used on the store's queue, within the run.

#include "kit/model/Author.h"
#include "kit/persistence/CDWriter.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace shelvara {

class WriterNameMemo {
public:
    // Whether the memo may answer. Once false, it stays so for the run.
    bool isValid() const { return m_valid; }
    void invalidate();
    // Called under the write lock at the start of each batch with the store's version (a number that
    // changes whenever another connection commits): a change since the last batch ends the memo.
    void checkVersion(std::optional<qint64> version);

    // The surnames of the values the memo does not yet hold the stored writers of.
    QStringList surnamesToRead(const QList<Author>& authors) const;
    // The stored writers with those surnames, in key order (the first of equal names is the one kept).
    void didRead(const QStringList& surnames, const std::vector<CDWriterPtr>& writers);

    // The stored writer with exactly the value's name and surname: nullopt when the memo cannot tell (the
    // store is asked), a null pointer when no stored writer has them.
    std::optional<CDWriterPtr> find(const Author& author) const;
    // The writers (CDWriter records) a batch wrote, once its save succeeded.
    void didSave(const std::vector<platform::ManagedObjectPtr>& writers);

private:
    // A hash of a name and surname; none for a name the memo leaves to the store (no surname, or an empty
    // part).
    static std::optional<size_t> nameKey(const std::optional<QString>& surname,
                                         const std::optional<QString>& name);
    void note(const CDWriterPtr& writer);

    bool m_valid = true;
    std::optional<qint64> m_version;
    // The surnames whose stored writers were read.
    QSet<QString> m_surnames;
    // The writers by the hash of their names, each the first of its names in key order.
    QHash<size_t, CDWriterPtr> m_byName;
};

} // namespace shelvara

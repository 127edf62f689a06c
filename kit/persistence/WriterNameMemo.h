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
    std::optional<CDWriterPtr> find(const Author& author);
    // The writers (CDWriter records) a batch wrote, once its save succeeded.
    void didSave(const std::vector<platform::ManagedObjectPtr>& writers);

private:
    // The stored writers of one surname: by name, and the one without a name.
    struct Names {
        QHash<QString, CDWriterPtr> named;
        CDWriterPtr unnamed;
    };
    // Where the writer of that name is kept (made when asked to), or none for an empty name.
    static CDWriterPtr* slot(Names& names, const std::optional<QString>& name, bool make);
    // Keeps the writer under its name when its surname was read; `read`: it comes from the store's list.
    void note(const CDWriterPtr& writer, bool read);

    bool m_valid = true;
    std::optional<qint64> m_version;
    // Each with the lowest store key of its name.
    QHash<QString, Names> m_bySurname;
};

} // namespace shelvara

#pragma once
// What the application's start tells of its library before it opens it: that a Shelvara program lost the
// library's file when it last had it open (StoreLossRecord: what became of the file, where what was saved is
// kept, as said then), and the copies kept beside the library that no start told of yet, with what stands at
// the library's path now. Told once, before the user works on another file: the user chooses to go on (the
// records go, and a new library is made where none stands) or to quit and put the library back first (the
// records stay for the next start).

#include "platform/store/StoreLossRecord.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace shelvara {

class LibraryLossNotice {
public:
    // The notice for the library at `storePath`; none when there is nothing to tell.
    static std::optional<LibraryLossNotice> find(const QString& storePath);

    // Sentences, one per paragraph.
    const QString& text() const { return m_text; }
    // The user went on: the records go, and the copies found are noted as told.
    void markTold() const;
    // Removes the file at `storePath` when it is empty (made by a start to hold the library's lock, no
    // library yet): the user quit to put the library back there.
    static void removeEmptyFile(const QString& storePath);

private:
    QString m_path;
    std::vector<platform::StoreLossRecord::Reading> m_records;
    QStringList m_copies;
    QString m_text;
};

} // namespace shelvara

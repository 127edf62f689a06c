#pragma once
// The word that a program whose library file was moved or replaced leaves for later starts. It still holds
// that file's lock (LibraryFileLock) until its alert is closed, and a start that meets the file where it now
// is cannot reach it (that start's library has another key): the word tells such a start why, at once. It is
// the record "lost-files/<device>-<inode>" (the file's identity) in the program's folder of the state folder,
// a folder private to the user made and opened as the instance folders are (InstanceFolder), and names the
// writer's process, what became of the file and where the writer had it open. The writer holds an flock on
// the record from before it is in place until its process ends, and removes it at its end: a record whose
// lock nobody holds was left by a program that was killed, and is not believed. Only a regular file of the
// user's own is read there, through no link.

#include "app/shell/startup/FileDescriptor.h"
#include "app/shell/startup/LibraryFileLock.h"

#include <QString>
#include <optional>

namespace shelvara {

class LostFileRecord {
public:
    enum class Loss {
        // Nothing stands at the path the writer had the file open at.
        moved,
        // Another file stands there.
        replaced,
    };
    struct Word {
        qint64 process = 0;
        Loss loss = Loss::moved;
        // The absolute path the writer had the file open at.
        QString openedAt;
    };

    // The record of the file with this identity, in the state folder of the library's lock at `lock`.
    LostFileRecord(const QString& lock, LibraryFileLock::Identity file);
    // Removes the record this object left, when it is still the one in place.
    ~LostFileRecord();
    LostFileRecord(const LostFileRecord&) = delete;
    LostFileRecord& operator=(const LostFileRecord&) = delete;

    const QString& path() const { return m_path; }
    // Leaves the word of this process, holding the record's lock while this object lives; false (the reason
    // in `problem`) when it cannot be written. Once: a second word is not left.
    bool leave(Loss loss, const QString& openedAt, QString* problem);
    // The word left for the file, while the program that left it runs.
    std::optional<Word> read() const;

private:
    QString m_path;
    FileDescriptor m_left;
};

} // namespace shelvara

#pragma once
// Writes a file at a path the user or a caller named (a picture's --out, an export, a saved card or cover):
// a new file, or an existing regular file replaced whole once the new bytes are complete. A folder, device,
// FIFO, socket or symbolic link at the path, or a file of a library the store has open, is refused and left
// exactly as it was. The programs' own
// preference files do not come here: those follow symbolic links on purpose.

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

namespace platform {

enum class OutputFileError {
    isFolder,
    isSymbolicLink,
    isFifo,
    isSocket,
    isDevice,
    isLibraryFile, // a file of a library that the store has open (ProtectedFiles)
    cannotWrite,   // no such folder, no permission, disk full, or the producer failed
};

class OutputFileWriter {
public:
    // Writes into the device it is given; a failure leaves the path as it was (its message says why).
    using Producer = std::function<VoidResult(QIODevice&)>;
    // Whether the bytes are on the disk before the file takes the path: a file that is copied elsewhere
    // before anything relies on it (an export waiting to be saved) need not wait for the disk, which a busy
    // machine can make last many seconds.
    enum class Sync { toDisk, none };

    explicit OutputFileWriter(QString path, Sync sync = Sync::toDisk);

    const QString& path() const { return m_path; }

    VoidResult write(const QByteArray& bytes) const;
    // The producer writes into a temporary file in the path's folder, which then takes the path's place.
    // Every error's message names the path.
    VoidResult write(const Producer& produce) const;

private:
    QString m_path;
    Sync m_sync;
};

} // namespace platform

#pragma once
// Marks, beside a store file, of the processes that have it open for writing, so that one that ended without
// letting it go (a crash, a kill, a power cut) is known afterwards, by any program. Each such process holds a
// file of its own in the folder "<store>-writers", locked for as long as the process lives, and removes it
// when it lets the store go or ends normally. The lock goes with the process however it ends: a mark that
// nobody holds locked was left by a process that did not end cleanly. Programs that only read hold none (they
// write nothing that an unclean end could leave half done) and never write one.

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

class StoreWriterMarks {
public:
    // Held while this process may write the store; removed when let go.
    class Mark {
    public:
        ~Mark();
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;

    private:
        friend class StoreWriterMarks;
        Mark(QString path, int descriptor);
        QString m_path;
        int m_descriptor;
    };

    // A mark of this process for the store at `storePath`; none when the folder cannot be written (another
    // user's library, say), and then an unclean end of this process goes unnoticed.
    static std::unique_ptr<Mark> hold(const QString& storePath);
    // The marks of processes that ended without letting the store go.
    static QStringList abandoned(const QString& storePath);
    // Removes marks that abandoned() answered, once what they called for is done.
    static void remove(const QStringList& marks);
};

} // namespace platform

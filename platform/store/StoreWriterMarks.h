#pragma once
// Marks, beside a store file, of the processes that have it open for writing, so that one that ended without
// letting it go (a crash, a kill, a power cut) is known afterwards, by any program. Each such process holds a
// file of its own in the folder "<store>-writers", locked for as long as the process lives, and removes it
// when it lets the store go or ends normally. The lock goes with the process however it ends: a mark that
// nobody holds locked was left by a process that did not end cleanly. Programs that only read hold none (they
// write nothing that an unclean end could leave half done) and never write one.
//
// Whatever stands in the folder's place or among the marks is outside input: the folder is used only when it
// is a real folder (not a link) of this user's own that only they may write, and only regular files in it are
// opened, never following a link and never waiting, or removed. Anything else is left alone.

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
        Mark(int folder, QByteArray name, int descriptor);
        int m_folder;
        QByteArray m_name;
        int m_descriptor;
    };

    // Removes the marks this process holds, for a process that ends at once, without letting its stores go,
    // while none of its writes is under way (StoreWork::holdBackUnlessUnderWay said so): what it wrote is
    // whole, so nothing calls for a check of the whole file at the next start. Any thread.
    static void letGoHeld();
    // The marks this process holds for the store, and makes from now on, stay when it lets them go or ends:
    // they are then taken for those of an unclean end, which calls for a check of the whole file at the next
    // start (damage found that cannot be recorded otherwise). Any thread.
    static void keepHeld(const QString& storePath);

    // A mark of this process for the store at `storePath`, made without waiting on anything. None when the
    // marks folder cannot be used or no mark can be made in it; that is said once on standard error. Then an
    // unclean end of this process cannot be seen from its mark: a folder that cannot be used counts as such
    // an end to every look at the marks (see Survey::unusable), and a mark that cannot be locked is left
    // unlocked, as that of an unclean end.
    static std::unique_ptr<Mark> hold(const QString& storePath);

    // What a look at the marks folder of a store found.
    struct Survey {
        // The marks of processes that ended without letting the store go (and any that cannot be shown to
        // be held).
        QStringList abandoned;
        // Why writers cannot mark in the folder, when they cannot: any of them may have ended uncleanly.
        QString unusable;
        // What stands among the marks and is not one (a link, a FIFO, a folder...): left alone.
        QStringList skipped;
        // Whether the store may have been left by a writer that ended uncleanly.
        bool uncleanEnd() const { return !abandoned.isEmpty() || !unusable.isEmpty(); }
    };
    // Reads the folder and tries the lock of each mark: a look at a folder that others may fill, so never on
    // a thread that must answer a person.
    static Survey survey(const QString& storePath);
    // Removes marks that survey() found abandoned, once what they called for is done: only regular files
    // that are still in the real marks folder.
    static void remove(const QStringList& marks);
};

} // namespace platform

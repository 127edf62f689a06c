#pragma once
// Watches the library's file, its log and the log's index while the program runs, so that a move, a removal
// or another file put in the place of any of them is found at once rather than at the program's next read or
// write: another program may open the file where it now is, or the file that now stands at its path, and
// this program's log must be in a file that has a name before then (platform::StoreWriteGate folds it in or
// keeps a copy, and tells the user). The files are watched by the system (inotify) and looked at once a
// second besides; each look is made off the main thread, one at a time.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>

namespace shelvara {

class LibraryFileWatch : public QObject {
public:
    // How often the files are looked at besides the system's word.
    static constexpr int lookMilliseconds = 1000;

    // On the main thread, once the library is open.
    explicit LibraryFileWatch(QString storePath);

    // Looks no more, as the program's end begins: the system's watches go at once, and the system frees what
    // they held while the program ends. The descriptor they were on closes with this object, a close that
    // waits in the kernel until then (seconds on a busy machine): the program lets its library's locks go
    // first.
    void stop();

private:
    // Has the files looked at off the main thread, unless a look is under way.
    void look();

    QString m_storePath;
    QFileSystemWatcher m_watcher;
    QTimer m_timer;
    std::shared_ptr<std::atomic<bool>> m_looking = std::make_shared<std::atomic<bool>>(false);
    bool m_found = false;
};

} // namespace shelvara

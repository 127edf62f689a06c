#pragma once
// Watches the library's file while the program runs, so that a move of it, or another file put in its place,
// is found at once rather than at the program's next write: another program may open the file where it now
// is and write to it, and this program's log must be in the file before then (platform::StoreWriteGate folds
// it in and tells the user). The file is watched by the system (inotify) and looked at once a second besides.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace shelvara {

class LibraryFileWatch : public QObject {
public:
    // How often the file is looked at besides the system's word.
    static constexpr int lookMilliseconds = 1000;

    // On the main thread, once the library is open.
    explicit LibraryFileWatch(QString storePath);

private:
    // A stat of the path; a file that is no longer the library's is taken up off the main thread.
    void look();

    QString m_storePath;
    QFileSystemWatcher m_watcher;
    QTimer m_timer;
    bool m_found = false;
};

} // namespace shelvara

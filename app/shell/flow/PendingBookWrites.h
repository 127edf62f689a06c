#pragma once
// The books this program is writing on the user's word from a list, a card, the sidebar or a context menu (a
// move to the other list, a read status, a tag, a delete). The store may wait many seconds for another
// program's write: meanwhile every list shows the waiting sign on the book's cell and takes no second action
// on it (no open, menu, drag or drop), whichever list the first came from, so that nothing the user no
// longer sees is applied later. One per program; main thread only.

#include "platform/core/Error.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace shelvara {

class PendingBookWrites : public QObject {
    Q_OBJECT
public:
    // How long a write waits before its sign shows, so that one that ends at once does not flicker.
    static constexpr int signDelayMilliseconds = 150;

    static PendingBookWrites& shared();

    using Answer = std::function<void(platform::Result<bool>)>;
    // Writes the books through `write` unless one of them is being written already (false: refused, nothing
    // runs). `write` answers once, on any thread; on the main queue the books then end being written, and
    // `finished` gets the answer there (it runs whoever started the write is gone by then).
    bool write(const QStringList& ids, std::function<void(Answer)> write, Answer finished);

    // Starts a write of the books; false (and nothing started) when one of them is being written already.
    bool begin(const QStringList& ids);
    // The write of the books ended, whatever its answer.
    void end(const QStringList& ids);
    bool contains(const QString& id) const { return m_started.contains(id); }
    bool isEmpty() const { return m_started.isEmpty(); }
    // Whether the book's write has waited long enough for its sign to show.
    bool showsSign(const QString& id) const;

signals:
    // Books began or ended being written.
    void changed(const QStringList& ids);

private:
    QHash<QString, QElapsedTimer> m_started;
};

} // namespace shelvara

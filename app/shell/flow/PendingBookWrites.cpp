/*
 * Keeps a start time for each book being written, which both blocks a second write and decides
 * when the waiting sign shows. write() claims the ids through begin(), hands the work an answer
 * callback and releases them through end() on the main queue.
 */
#include "app/shell/flow/PendingBookWrites.h"

#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

PendingBookWrites& PendingBookWrites::shared() {
    static PendingBookWrites* writes = new PendingBookWrites; // lives as long as the program
    return *writes;
}

bool PendingBookWrites::write(const QStringList& ids, std::function<void(Answer)> write, Answer finished) {
    if (!begin(ids))
        return false;
    write([ids, finished = std::move(finished)](platform::Result<bool> answer) {
        platform::DispatchQueue::main().async([ids, finished, answer = std::move(answer)] {
            // Released before `finished` runs, so that callback can start another write of the
            // same books.
            shared().end(ids);
            if (finished)
                finished(answer);
        });
    });
    return true;
}

bool PendingBookWrites::begin(const QStringList& ids) {
    // All ids are checked before one is inserted: with A free and B busy, A is not left marked.
    for (const QString& id : ids)
        if (m_started.contains(id))
            return false;
    QElapsedTimer started;
    started.start();
    for (const QString& id : ids)
        m_started.insert(id, started);
    if (!ids.isEmpty())
        emit changed(ids);
    return true;
}

void PendingBookWrites::end(const QStringList& ids) {
    QStringList ended;
    // remove() is true only for an id that was present, so a repeated or unknown id is not
    // announced.
    for (const QString& id : ids)
        if (m_started.remove(id))
            ended << id;
    if (!ended.isEmpty())
        emit changed(ended);
}

bool PendingBookWrites::showsSign(const QString& id) const {
    const auto found = m_started.constFind(id);
    return found != m_started.constEnd() && found->elapsed() >= signDelayMilliseconds;
}

} // namespace shelvara

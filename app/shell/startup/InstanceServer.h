#pragma once
// The running instance's end of its socket. It binds, listens and accepts on a descriptor of its own rather
// than through QLocalServer: it must make the socket's file itself, to replace only what nobody answers on
// and to remove only its own, and check the peer's user on each connection. Connections from processes of
// another user are closed unanswered; the others are greeted with the library this instance holds, and each
// may hand over one request (InstanceProtocol), which is answered, and taken when it is one.

#include "app/shell/startup/FileDescriptor.h"

#include <QObject>
#include <QString>
#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;

namespace shelvara {

class InstanceServer : public QObject {
    Q_OBJECT
public:
    InstanceServer(QString socket, QString library, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on the socket, in place of what stands at its path when that is not a socket anybody answers
    // on (one left by an instance that was killed, a link, a FIFO, a file); a socket that answers and a
    // folder stay. Listening already, the socket made before (whose file went) is let go once the connections
    // waiting on it are answered. False, the reason in `problem`, when the socket cannot be made.
    bool listen(QString* problem);
    bool isListening() const { return bool(m_listener); }
    // Whether the file at the socket's path is still the socket this server made.
    bool isInPlace() const;
    // Stops answering, and removes the socket's file when it is still the one this server made.
    void stop();

signals:
    // A start asks to open this book link (already checked by BookLink).
    void openRequested(const QString& link);
    void activateRequested();

private:
    void accept();
    void readRequest(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const QByteArray& reply);

    QString m_socket;
    QString m_library;
    FileDescriptor m_listener;
    // The socket file this server made, to remove only that one.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace shelvara

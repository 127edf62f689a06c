#pragma once
// Keeps one running application per user and library: the first instance listens on a local socket that
// only its user may open; a later instance hands its book link (or just the wish to be shown) to it and
// exits. Requests are one line of UTF-8 text, "open <book link>" or "activate", at most 4 KiB; anything
// else (a link that is not a book link too) is refused with a message and the answer "error <reason>"; a
// request taken is answered "ok".

#include <QObject>
#include <QString>
#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace shelvara {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maximumRequestSize = 4096;

    // serverName: a socket path or name; empty takes defaultServerName().
    explicit InstanceChannel(QString serverName = {}, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // A socket in the user's runtime folder (the temporary folder, with the user's id in the name, when
    // there is none), named after the library's folder so that separate libraries run side by side.
    static QString defaultServerName();
    const QString& serverName() const { return m_serverName; }

    enum class ForwardResult {
        // No instance is listening.
        noInstance,
        // The running instance took the request.
        delivered,
        // The running instance refused the request (the reason is in lastError()).
        refused,
    };
    // Hands "open <link>" (or "activate" for an empty link) to a running instance.
    ForwardResult forward(const QString& link,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    // Starts listening, replacing a socket left behind by an instance that ended without cleaning up; false
    // (reason in lastError()) when the socket cannot be made.
    bool listen();
    bool isListening() const;
    QString lastError() const { return m_lastError; }

signals:
    // Another instance asks to open this book link (already checked by BookLink).
    void openRequested(const QString& link);
    void activateRequested();

private:
    void accept();
    void readRequest(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const QByteArray& reply);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
    QString m_lastError;
};

} // namespace shelvara

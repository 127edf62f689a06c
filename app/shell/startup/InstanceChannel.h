#pragma once
// Keeps one running application per user and library: the first instance listens on a local socket in a
// folder only its user may open; a later instance hands its book link (or just the wish to be shown) to it
// and exits. Both ends check that the other runs as the same user before trusting it. Requests are one
// line of UTF-8 text, "open <book link>" or "activate", at most 4 KiB; anything else (a link that is not a
// book link too) is refused with a message and the answer "error <reason>"; a request taken is answered
// "ok".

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

    // serverName: the socket's path; empty takes defaultServerName(). Its folder is made (mode 0700) when
    // missing, and used only while it is a real folder of this user that no one else may open.
    explicit InstanceChannel(QString serverName = {}, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // A socket in the private folder "shelvara" of the user's runtime folder (in the temporary folder,
    // "shelvara-<user id>", when there is no runtime folder of the user's own), named after the library's
    // folder so that separate libraries run side by side.
    static QString defaultServerName();
    const QString& serverName() const { return m_serverName; }

    enum class ForwardResult {
        // No instance is listening.
        noInstance,
        // The running instance took the request.
        delivered,
        // The running instance refused the request (the reason is in lastError()).
        refused,
        // Nothing was sent: the socket's folder is not private to the user, or the socket is held by
        // another user (the reason is in lastError()).
        unsafe,
    };
    // Hands "open <link>" (or "activate" for an empty link) to a running instance.
    ForwardResult forward(const QString& link,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    // Starts listening, replacing a socket left behind by an instance that ended without cleaning up; false
    // (reason in lastError()) when the socket cannot be made or its folder is not private to the user.
    // Connections from processes of another user are closed unanswered.
    bool listen();
    bool isListening() const;
    // Stops answering later starts and removes the socket; they then find no instance.
    void stopListening();
    QString lastError() const { return m_lastError; }

signals:
    // Another instance asks to open this book link (already checked by BookLink).
    void openRequested(const QString& link);
    void activateRequested();

private:
    // Makes the socket's folder when missing and checks that only this user can open it.
    bool checkFolder();
    void accept();
    void readRequest(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const QByteArray& reply);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
    QString m_lastError;
};

} // namespace shelvara

#pragma once
// The lines that a start and the running instance exchange, each one line of UTF-8 text: the instance greets
// each start with the library it holds ("library <key>"), so that a start hands its request only to the
// instance of its own library; the start asks "open <book link>" or "activate" (the wish to be shown), in at
// most maximumRequestSize bytes; the instance answers "ok" to a request it takes and "error <reason>" to any
// other (a link that is not a book link too).

#include <QByteArray>
#include <QString>

namespace shelvara {

class InstanceProtocol {
public:
    static constexpr qsizetype maximumRequestSize = 4096;

    // The instance's first line to each start, without its line end.
    static QByteArray greeting(const QString& library);
    // Whether a first line is an instance's greeting of any library (else what answers is not Shelvara).
    static bool isGreeting(const QByteArray& line);
    // The request line for the link ("activate" for an empty one), with its line end.
    static QByteArray request(const QString& link);

    // What a request line asks.
    struct Request {
        enum class Kind { open, activate, refused };
        Kind kind = Kind::refused;
        // The book link to open.
        QString link;
        // Why it was refused: the line of the answer ("error <reason>"), and what the instance says of it.
        QByteArray answer;
        QString said;
    };
    static Request read(const QByteArray& line);
    static QByteArray taken() { return QByteArrayLiteral("ok"); }
    static QByteArray refusal(const QString& reason) { return "error " + reason.toUtf8(); }
    // The reason in an answer that is not "ok"; a general one when it gives none.
    static QString reasonOf(const QByteArray& answer);
};

} // namespace shelvara

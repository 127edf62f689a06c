/*
 * Builds and reads the text lines of the exchange, holding no state and touching no socket. Both
 * ends share the verbs below, so what one side writes the other recognises by the same prefix.
 * Reading a request yields either something to act on or a refusal that already carries the answer
 * to send and the text to log.
 */
#include "app/shell/startup/InstanceProtocol.h"

#include "kit/model/BookLink.h"

namespace shelvara {

namespace {

const QByteArray openVerb = QByteArrayLiteral("open ");
const QByteArray activateVerb = QByteArrayLiteral("activate");
const QByteArray greetingVerb = QByteArrayLiteral("library ");
const QByteArray errorVerb = QByteArrayLiteral("error ");

} // namespace

QByteArray InstanceProtocol::greeting(const QString& library) {
    return greetingVerb + library.toUtf8();
}

bool InstanceProtocol::isGreeting(const QByteArray& line) {
    return line.startsWith(greetingVerb);
}

QByteArray InstanceProtocol::request(const QString& link) {
    return (link.isEmpty() ? activateVerb : openVerb + link.toUtf8()) + '\n';
}

InstanceProtocol::Request InstanceProtocol::read(const QByteArray& line) {
    const QString text = QString::fromUtf8(line);
    // Bytes that are not UTF-8 decode to replacement characters, which encode back differently: a
    // lone FF returns as EF BF BD, so the comparison fails.
    if (text.toUtf8() != line)
        return {Request::Kind::refused,
                {},
                refusal(QStringLiteral("The request is not text.")),
                QStringLiteral("Shelvara: refused a request from another instance: it is not UTF-8 text")};
    if (line == activateVerb)
        return {Request::Kind::activate, {}, {}, {}};
    if (line.startsWith(openVerb)) {
        // The verb is ASCII, so its 5 bytes are also 5 characters of the decoded text.
        const QString link = text.mid(openVerb.size());
        if (auto id = BookLink::bookId(link); !id)
            return {Request::Kind::refused,
                    {},
                    refusal(id.error().message()),
                    QStringLiteral("Shelvara: ignored a link from another instance: %1")
                        .arg(id.error().message())};
        return {Request::Kind::open, link, {}, {}};
    }
    return {Request::Kind::refused,
            {},
            refusal(QStringLiteral("Unknown request.")),
            QStringLiteral("Shelvara: refused an unknown request from another instance")};
}

// "error Unknown request." gives "Unknown request."; an empty answer gives the general sentence.
QString InstanceProtocol::reasonOf(const QByteArray& answer) {
    return answer.startsWith(errorVerb) ? QString::fromUtf8(answer.mid(errorVerb.size()))
                                        : QStringLiteral("The running instance did not answer.");
}

} // namespace shelvara

/*
 * Builds compose links from a recipient and a subject, encoding each value before it is joined to
 * the fixed parts.
 */
#include "app/settings/FeedbackMail.h"

namespace shelvara {

namespace {

QUrl link(const QByteArray& encoded) {
    // The bytes are already encoded, so strict parsing takes them as they are instead of repairing
    // them.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

} // namespace

QByteArray FeedbackMail::encode(const QString& value, bool address) {
    return QUrl::toPercentEncoding(value, address ? QByteArray("@") : QByteArray());
}

QUrl FeedbackMail::mailtoUrl(const QString& recipient, const QString& subject) {
    return link("mailto:" + encode(recipient, true) + "?subject=" + encode(subject));
}

QUrl FeedbackMail::gmailUrl(const QString& recipient, const QString& subject) {
    return link("googlegmail://co?to=" + encode(recipient, true) + "&subject=" + encode(subject));
}

QUrl FeedbackMail::sparkUrl(const QString& recipient, const QString& subject) {
    return link("readdle-spark://compose?subject=" + encode(subject) +
                "&recipient=" + encode(recipient, true));
}

} // namespace shelvara

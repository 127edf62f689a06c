#pragma once
// The links that open a new feedback message in a mail program: "mailto:", Gmail's and Spark's. Each
// value is percent-encoded on its own, so that "&", "=", "?" or "#" in a subject or an address stay part
// of it and cannot add or cut off a field of the link.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace shelvara {

class FeedbackMail {
public:
    // "mailto:" + recipient + "?subject=" + subject.
    static QUrl mailtoUrl(const QString& recipient, const QString& subject);
    // "googlegmail://co?to=" + recipient + "&subject=" + subject.
    static QUrl gmailUrl(const QString& recipient, const QString& subject);
    // "readdle-spark://compose?subject=" + subject + "&recipient=" + recipient.
    static QUrl sparkUrl(const QString& recipient, const QString& subject);
    // Every byte of the UTF-8 text but the unreserved characters percent-encoded; "@" is kept in an address.
    static QByteArray encode(const QString& value, bool address = false);
};

} // namespace shelvara

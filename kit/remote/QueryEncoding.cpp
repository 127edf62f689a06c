#include "kit/remote/QueryEncoding.h"

#include <QUrl>

namespace shelvara {

QByteArray QueryEncoding::value(const QString& text) {
    // toPercentEncoding always keeps the unreserved set (letters, digits, - . _ ~) and keeps these too.
    return QUrl::toPercentEncoding(text, "!$'()*,/:;@");
}

QByteArray QueryEncoding::pathSegment(const QString& text) {
    return QUrl::toPercentEncoding(text);
}

QString QueryEncoding::capped(const QString& text) {
    if (text.size() <= maximumQueryLength)
        return text;
    qsizetype length = maximumQueryLength;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

} // namespace shelvara

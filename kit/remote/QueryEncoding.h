#pragma once
// Percent-encoding of the values that go into catalogue request addresses, so that no text from a user
// or an answer can end a value early, add a parameter or leave its path segment, and the cap on the length
// of a text sent as a query.

#include <QByteArray>
#include <QString>

namespace shelvara {

class QueryEncoding {
public:
    // A query name or value: UTF-8 bytes, with only ASCII letters, digits and ! $ ' ( ) * , - . / : ; @ _ ~
    // left as they are; & = + ? # % space, quotes, brackets and everything else become escapes.
    static QByteArray value(const QString& text);
    // One path segment: everything but ASCII letters, digits and - . _ ~ escaped ("a/b" gives "a%2Fb").
    static QByteArray pathSegment(const QString& text);

    // The longest query text a search sends, in UTF-16 code units: catalogues need no more, and a pasted
    // novel must not become a request of megabytes.
    static constexpr qsizetype maximumQueryLength = 256;
    // The text cut to maximumQueryLength, never inside a surrogate pair.
    static QString capped(const QString& text);
};

} // namespace shelvara

/*
 * Reads a book identifier out of a link and writes links from identifiers. Reading runs from the
 * whole text to its parts (length, syntax, scheme, host, path, fragment, query, identifier), and
 * the first check that fails decides the error. Writing percent-encodes the identifier, and
 * openableUrl puts the result through the reader before handing it out.
 */
#include "kit/model/BookLink.h"

#include <QDebug>
#include <QUrlQuery>

namespace shelvara {

namespace {

platform::Error refuse(BookLinkError error, const QString& why) {
    return platform::Error(error, why);
}

// Format characters count too: they are invisible, and some, such as U+202E, change the direction
// in which the text around them is shown.
bool hasControlCharacters(const QString& text) {
    for (const QChar character : text)
        if (character.category() == QChar::Other_Control || character.category() == QChar::Other_Format)
            return true;
    return false;
}

} // namespace

platform::Result<QString> BookLink::bookId(const QString& link) {
    if (link.isEmpty() || link.size() > maximumLength)
        return platform::fail(
            refuse(BookLinkError::notALink, QStringLiteral("The link is empty or too long.")));
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return platform::fail(
            refuse(BookLinkError::notALink, QStringLiteral("The text is not a valid link.")));
    if (url.scheme() != scheme)
        return platform::fail(refuse(BookLinkError::wrongScheme,
                                     QStringLiteral("Only %1:// links can be opened.").arg(scheme)));

    // The host as written: the address parser would fold its case.
    const qsizetype authorityStart = link.indexOf(QLatin1String("://"));
    if (authorityStart < 0)
        return platform::fail(refuse(BookLinkError::wrongHost, QStringLiteral("The link names no book.")));
    qsizetype authorityEnd = link.size();
    for (const QChar separator : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = link.indexOf(separator, authorityStart + 3);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    if (link.mid(authorityStart + 3, authorityEnd - authorityStart - 3) != host)
        return platform::fail(refuse(BookLinkError::wrongHost, QStringLiteral("The link names no book.")));

    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return platform::fail(refuse(BookLinkError::unexpectedPart, QStringLiteral("The link has a path.")));
    if (url.hasFragment())
        return platform::fail(
            refuse(BookLinkError::unexpectedPart, QStringLiteral("The link has a fragment.")));
    if (!url.hasQuery())
        return platform::fail(
            refuse(BookLinkError::missingId, QStringLiteral("The link names no book identifier.")));

    const QUrlQuery query(url);
    // The query is split before it is decoded, so "id=a%26b" is one item with the value "a&b".
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // Only the first item is looked at, so the order picks the error: "?x=1&id=7" gives missingId,
    // "?id=7&x=1" gives unexpectedPart. A bare "?" has no items and ends here.
    if (items.isEmpty() || items.first().first != QLatin1String("id"))
        return platform::fail(
            refuse(BookLinkError::missingId, QStringLiteral("The link names no book identifier.")));
    if (items.size() != 1)
        return platform::fail(
            refuse(BookLinkError::unexpectedPart,
                   QStringLiteral("The link has parameters other than the book identifier.")));
    const QString id = items.first().second;
    // The limit holds for the encoded form too: "é" becomes "%C3%A9", six characters, so 42 of
    // them (252) fit and 43 (258) do not.
    if (id.trimmed().isEmpty() || id.size() > maximumIdLength || encodedIdLength(id) > maximumIdLength ||
        hasControlCharacters(id))
        return platform::fail(
            refuse(BookLinkError::invalidId, QStringLiteral("The book identifier is not valid.")));
    return id;
}

platform::Result<QString> BookLink::bookId(const QUrl& link) {
    // The encoded form is needed because the text is parsed again in strict mode, which refuses a
    // raw space, for example.
    return bookId(link.toString(QUrl::FullyEncoded));
}

QUrl BookLink::url(const QString& bookId) {
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    // Encoding keeps "&", "#" or "%" in an identifier from being taken as link syntax.
    url.setQuery(QStringLiteral("id=") + QString::fromLatin1(QUrl::toPercentEncoding(bookId)),
                 QUrl::StrictMode);
    return url;
}

qsizetype BookLink::encodedIdLength(const QString& bookId) {
    return QUrl::toPercentEncoding(bookId).size();
}

std::optional<QUrl> BookLink::openableUrl(const QString& bookId) {
    QUrl link = url(bookId);
    // The class name is needed here, as the parameter bookId hides the function.
    if (!BookLink::bookId(link))
        return std::nullopt;
    return link;
}

void BookLink::reportNotFound(const QString& bookId) {
    qWarning().noquote()
        << QStringLiteral("Shelvara: the link names no book in your library or wishlist (identifier %1)")
               .arg(bookId.left(maximumIdLength));
}

void BookLink::reportLookupFailure(const QString& bookId, const QString& reason) {
    // Both values go into one arg() call, so a "%2" inside the identifier is not replaced by the
    // reason.
    qWarning().noquote() << QStringLiteral("Shelvara: the book of the link (%1) cannot be looked up: %2")
                                .arg(bookId.left(maximumIdLength), reason);
}

} // namespace shelvara

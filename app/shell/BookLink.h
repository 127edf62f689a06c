#pragma once
// The link that opens one book, "shelvara://book?id=<identifier>", written by the widgets and given to the
// program on its command line or by the desktop. Links are read strictly: the scheme "shelvara", the host
// exactly "book", no user, port, path or fragment, and a query of exactly one non-empty "id" parameter
// (percent-decoded). Anything else is refused with a reason.

#include "platform/core/Error.h"

#include <QLatin1String>
#include <QString>
#include <QUrl>

namespace shelvara {

enum class BookLinkError {
    // Not a well-formed address, or too long.
    notALink,
    wrongScheme,
    wrongHost,
    // A path, a fragment, or query parameters other than the identifier.
    unexpectedPart,
    missingId,
    // Empty, blank, too long or with control characters.
    invalidId,
};

class BookLink {
public:
    static constexpr QLatin1String scheme{"shelvara"};
    static constexpr QLatin1String host{"book"};
    static constexpr int maximumLength = 2048;
    static constexpr int maximumIdLength = 256;

    // The book identifier of the link text, or why it is not a book link.
    static platform::Result<QString> bookId(const QString& link);
    static platform::Result<QString> bookId(const QUrl& link);
    // The link of a book identifier.
    static QUrl url(const QString& bookId);
    // Tells the user (on standard error) that a link's book was not found, or that looking it up failed.
    static void reportNotFound(const QString& bookId);
    static void reportLookupFailure(const QString& bookId, const QString& reason);
};

} // namespace shelvara

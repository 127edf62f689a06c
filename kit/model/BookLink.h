#pragma once
// The link that opens one book, "shelvara://book?id=<identifier>", written by the widgets and given to the
// program on its command line or by the desktop. Links are read strictly: the scheme "shelvara", the host
// exactly "book", no user, port, path or fragment, and a query of exactly one non-empty "id" parameter
// (percent-decoded). Anything else is refused with a reason.

#include "platform/core/Error.h"

#include <QLatin1String>
#include <QString>
#include <QUrl>
#include <optional>

namespace shelvara {

enum class BookLinkError {
    // Not a well-formed address, or too long.
    notALink,
    wrongScheme,
    wrongHost,
    // A path, a fragment, or query parameters other than the identifier.
    unexpectedPart,
    missingId,
    // Empty, blank, too long once encoded, or with control characters.
    invalidId,
};

class BookLink {
public:
    static constexpr QLatin1String scheme{"shelvara"};
    static constexpr QLatin1String host{"book"};
    static constexpr int maximumLength = 2048;
    // The longest identifier, counted as a link writes it (percent-encoded UTF-8): so every identifier
    // that is read also makes a link that is read.
    static constexpr int maximumIdLength = 256;
    static_assert(sizeof("shelvara://book?id=") - 1 + maximumIdLength <= maximumLength);

    // The book identifier of the link text, or why it is not a book link.
    static platform::Result<QString> bookId(const QString& link);
    static platform::Result<QString> bookId(const QUrl& link);
    // The link of a book identifier (one that bookId() accepts reads back to it).
    static QUrl url(const QString& bookId);
    // The identifier's length in the link: its UTF-8 bytes, percent-encoded where they are not plain.
    static qsizetype encodedIdLength(const QString& bookId);
    // The same, only for an identifier that bookId reads back (not blank, not too long, no control
    // characters); nullopt otherwise.
    static std::optional<QUrl> openableUrl(const QString& bookId);
    // Tells the user (on standard error) that a link's book was not found, or that looking it up failed.
    static void reportNotFound(const QString& bookId);
    static void reportLookupFailure(const QString& bookId, const QString& reason);
};

} // namespace shelvara

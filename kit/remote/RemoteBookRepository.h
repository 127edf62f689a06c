#pragma once
// The contract of the online catalogues: search by ISBN, by a free name, and by title, authors and
// language, and the cover address of a found book. A catalogue that cannot answer hands the same call to
// its lower repository; the caller sees the last repository's result, unless that has no books and an
// upper catalogue could not be reached: then the caller learns of that failure.

#include "kit/model/Book.h"
#include "platform/core/Error.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

enum class RemoteBookRepositoryError {
    // A request address cannot be built (or the catalogue has no key to build it with).
    cannotComposeUrl,
    // A request failed: transport error, a status other than 200, an empty body, a body that is not text.
    // The message says why, readably.
    dataTask,
    // The body is not the expected JSON record.
    cannoteDecodeResponse,
    // The answer holds no list of results.
    cannotFoundItems,
    // A found book lacks the identifier the catalogue needs for its details (never reaches a caller).
    searchNotCompatible,
};

class RemoteBookRepository {
public:
    using Completion = std::function<void(platform::Result<QList<Book>>)>;

    virtual ~RemoteBookRepository() = default;

    // Whether a search failed because its request did (no connection, refused, timed out, an error
    // status): the catalogue could not be reached, which is not the same as a catalogue that knows nothing.
    static bool isRequestFailure(const platform::Error& error) {
        return error.is(RemoteBookRepositoryError::dataTask);
    }

    // Each search calls its completion exactly once: before returning when no request can be built,
    // otherwise later, on a background thread (callers move to the main queue themselves). With
    // addLocalInfo, found books are completed with catalogue details and with what the library stores.
    virtual void searchByIsbn(const QString& isbn, bool addLocalInfo, Completion completion) = 0;
    virtual void searchByName(const QString& name, bool addLocalInfo, Completion completion) = 0;
    virtual void searchByTitle(const std::optional<QString>& title, const std::optional<QString>& authors,
                               const std::optional<QString>& language, bool addLocalInfo,
                               Completion completion) = 0;
    // The cover image address of a found book, or nullopt.
    virtual std::optional<QString> thumbnailRemoteImageUrl(const Book& book) const = 0;
};

} // namespace shelvara

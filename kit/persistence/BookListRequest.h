#pragma once
// What a read of books asks the book repository for: which books, an optional library filter and search
// text, the sort rules, and the page (offset and limit). A plain value that the repository runs as one
// query in the store (BookListQuery); nothing of the store's key paths or records is part of it.

#include "kit/model/BookListType.h"
#include "kit/model/BookState.h"
#include "kit/model/Filter.h"
#include "kit/model/Sort.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace shelvara {

class BookListRequest {
public:
    // One condition on which books are read. A request reads the books that meet all of its conditions.
    class Books {
    public:
        enum class Kind {
            none,             // no book at all
            state,            // in one of the states
            list,             // the books of a list (BookListType)
            contact,          // lent to the contact
            series,           // of the series, by its identifier
            tag,              // with the tag, by its identifier
            identifiers,      // one of whose five identifiers is one of the values (BookIdentity)
            ids,              // whose own id is one of the values
            goodreadsIds,     // whose Goodreads id is one of the values
            exceptId,         // whose own id is not the value
            withQuotes,       // with at least one quote
            lendable,         // lent to the contact or to no one
            legacyAuthors,    // with the legacy list of author names
            legacyCategories, // with the legacy list of category names
        };

        static Books none() { return Books(Kind::none); }
        static Books inStates(QList<BookState> states);
        static Books list(BookListType listType);
        static Books lentTo(const QString& contactId) { return Books(Kind::contact, {contactId}); }
        static Books ofSeries(const QString& seriesId) { return Books(Kind::series, {seriesId}); }
        static Books taggedWith(const QString& tagId) { return Books(Kind::tag, {tagId}); }
        // Blank identifiers are left out; none left matches no book.
        static Books identifiedBy(const QStringList& identifiers);
        static Books withIds(QStringList ids) { return Books(Kind::ids, std::move(ids)); }
        static Books withGoodreadsIds(QStringList ids) { return Books(Kind::goodreadsIds, std::move(ids)); }
        static Books exceptWithId(const QString& id) { return Books(Kind::exceptId, {id}); }
        static Books withQuotes() { return Books(Kind::withQuotes); }
        static Books lendableTo(const QString& contactId) { return Books(Kind::lendable, {contactId}); }
        static Books withLegacyAuthors() { return Books(Kind::legacyAuthors); }
        static Books withLegacyCategories() { return Books(Kind::legacyCategories); }

        Kind kind() const { return m_kind; }
        // The identifiers, ids or raw states the condition names.
        const QStringList& values() const { return m_values; }
        const std::optional<BookListType>& listType() const { return m_listType; }

    private:
        explicit Books(Kind kind, QStringList values = {}) : m_kind(kind), m_values(std::move(values)) {}

        Kind m_kind;
        QStringList m_values;
        std::optional<BookListType> m_listType;
    };

    // The library filter and the search text, as one part of a request.
    struct Narrowing {
        std::optional<Filter> filter;
        std::optional<QString> search;
    };

    // The order of the read books before the sort rules (which keep it among equal books).
    enum class Order {
        stored,            // the store's own
        id,                // by id
        title,             // by title, as stored
        titleIgnoringCase, // by title, case ignored
        latestUpdate,      // the most recently updated first
    };

    BookListRequest() = default;
    BookListRequest(std::vector<Books> books) : books(std::move(books)) {}
    BookListRequest(Books books) : books{std::move(books)} {}

    BookListRequest& filtered(std::optional<Filter> filter, std::optional<QString> search);
    BookListRequest& narrowed(Narrowing narrowing);
    BookListRequest& sorted(QList<Sort> rules);
    BookListRequest& ordered(Order order);
    BookListRequest& page(std::optional<int> limit, int offset = 0);

    std::vector<Books> books;
    std::optional<Filter> filter;
    std::optional<QString> search;
    QList<Sort> sort;
    Order order = Order::stored;
    int offset = 0;
    std::optional<int> limit;
};

} // namespace shelvara

#pragma once
// The library filter (read status, tags, categories, authors, series) and the list's search text (the
// library search of BookSearch) as one test over stored books, called where the records may be read
// (inside the book repository's fetch).

#include "kit/model/Filter.h"
#include "kit/persistence/BookSearch.h"
#include "kit/persistence/StoredBookView.h"

#include <QHash>
#include <QString>
#include <optional>

namespace shelvara {

class CDBook;

// One filter serves one fetch: it remembers what it found in texts shared by many books (author, tag,
// series and category names), so it is not to be called from two threads at once.
class LibraryFilter {
public:
    LibraryFilter(std::optional<Filter> filter, const std::optional<QString>& search);

    bool operator()(const CDBook& book) const;
    // True when neither a filter nor a search text is in force, so every book passes.
    bool passesEverything() const { return !m_filter && !m_search.isActive(); }

    // The filter's tests: read status, then every tag, every category name, every author, and any one of
    // the series.
    static bool matches(const Filter& filter, const CDBook& book, const StoredBookView& view);

private:
    // Whether the book's field contains the search, read from the view when the filter built one, else
    // straight from the records (the title first: a match spares reading the related records).
    bool fieldContains(BookSearch::Field field, const CDBook& book, const StoredBookView* view) const;
    // Whether the field contains the search; `shared` keeps the answer for names that many books share.
    bool ownContains(const QString& field) const;
    bool sharedContains(const QString& field) const;
    // Both forms of the joined author names, the answer of a single author kept by the author's id.
    bool authorsContain(const QList<Author>& list) const;
    bool recordAuthorsContain(const CDBook& book) const;

    std::optional<Filter> m_filter;
    BookSearch m_search;
    // Shared texts already tested against the search, with the answer.
    mutable QHash<QString, bool> m_sharedMatches;
    // The same for a single author, by the author's id.
    mutable QHash<QString, bool> m_authorMatches;
};

} // namespace shelvara

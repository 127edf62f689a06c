#pragma once
// The library filter (read status, tags, categories, authors, series) and the list's search text as one
// test over stored books, called where the records may be read (inside the book repository's fetch).

#include "kit/model/Filter.h"
#include "kit/services/StoredBookView.h"

#include <QHash>
#include <QString>
#include <functional>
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
    bool passesEverything() const { return !m_filter && !m_search; }

    // The filter's tests: read status, then every tag, every category name, every author, and any one of
    // the series.
    static bool matches(const Filter& filter, const CDBook& book, const StoredBookView& view);
    // Whether any searchable field of the book contains the normalised search text.
    static bool matchesSearch(const QString& normalizedSearch, const CDBook& book,
                              const StoredBookView& view);
    // The form in which texts are compared: lower-cased, diacritics folded, only letters, digits, the
    // space and "+-=().!_" kept.
    static QString normalized(const QString& text);

private:
    using Contains = std::function<bool(const QString&)>;
    using AuthorsContain = std::function<bool(const QList<Author>&)>;
    // The search over the book's fields in their order: the title and the comment through `own`, the
    // texts that other books share through `shared`, the authors' joined names through `authors`.
    static bool searchFields(const CDBook& book, const StoredBookView& view, const Contains& own,
                             const Contains& shared, const AuthorsContain& authors);
    // The search without a filter, read from the records without building their view.
    bool searchesRecords(const CDBook& book) const;
    // Whether the normalised field contains the search text; `shared` keeps the answer for names that many
    // books share, `authorsContain` tests the joined author names (keeping a single author's answer).
    bool ownContains(const QString& field) const;
    bool sharedContains(const QString& field) const;
    bool authorsContain(const QList<Author>& list) const;

    std::optional<Filter> m_filter;
    // Absent when there is nothing to search for.
    std::optional<QString> m_search;
    // Shared texts already tested against the search, with the answer.
    mutable QHash<QString, bool> m_sharedMatches;
    // The same for a single author, by the author's id.
    mutable QHash<QString, bool> m_authorMatches;
};

} // namespace shelvara

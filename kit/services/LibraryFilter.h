#pragma once
// The library filter (read status, tags, categories, authors, series) and the list's search text as one
// test over stored books, called where the records may be read (inside the book repository's fetch).

#include "kit/model/Filter.h"
#include "kit/services/StoredBookView.h"

#include <QString>
#include <optional>

namespace shelvara {

class CDBook;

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
    std::optional<Filter> m_filter;
    // Absent when there is nothing to search for.
    std::optional<QString> m_search;
};

} // namespace shelvara

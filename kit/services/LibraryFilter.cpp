/*
 * Tests one stored book against the chosen filter and then against the search text. With a filter,
 * the related records are read once into a view that both tests share; with a search alone, the
 * records are read directly and no view is built. The normalised search is fixed at construction,
 * which is what lets answers for shared names be carried from book to book. Those memories change
 * although the test itself is const, and a new search needs a new object.
 */
#include "kit/services/LibraryFilter.h"

#include "kit/model/TextHelpers.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"

#include <QStringList>
#include <algorithm>

namespace shelvara {

namespace {

// A book being read passes neither notRead nor read, only reading and all.
bool readStatusMatches(ReadFilter filter, ReadStatus status) {
    switch (filter) {
    case ReadFilter::all:
        return true;
    case ReadFilter::notRead:
        return status == ReadStatus::toRead;
    case ReadFilter::read:
        return status == ReadStatus::read;
    case ReadFilter::reading:
        return status == ReadStatus::reading;
    }
    // A filter value without a case of its own lets the book pass.
    return true;
}

// One text for all authors lets a search run across two of them: "Ann Lee" and "Bob Ray" join to
// "Ann Lee, Bob Ray", which contains the search "Lee, Bob" once both sides are normalised alike.
QString joinedAuthors(const QList<Author>& authors, bool surnameFirst) {
    QStringList texts;
    texts.reserve(authors.size());
    for (const Author& author : authors)
        texts.append(surnameFirst ? author.completeSurnameName() : author.completeNameSurname());
    return texts.join(QStringLiteral(", "));
}

// Enough for the names of a large library; past it the memory is started afresh.
constexpr qsizetype sharedMatchLimit = 200000;

} // namespace

LibraryFilter::LibraryFilter(std::optional<Filter> filter, const std::optional<QString>& search)
    : m_filter(std::move(filter)) {
    // A filter that chooses nothing passes every book; skipping it spares reading the relationships.
    if (m_filter && !m_filter->isFilterApplied())
        m_filter.reset();
    // Three states follow: absent means no search, a text is looked for, and a text that is
    // present but empty, as from "***", matches no book. Testing the lower-cased text instead of
    // the normalised one keeps that last case from counting as no search, which would list every
    // book.
    if (search && !TextHelpers::lowercased(*search).isEmpty())
        m_search = normalized(*search);
}

QString LibraryFilter::normalized(const QString& text) {
    return TextHelpers::searchNormalized(TextHelpers::lowercased(text));
}

bool LibraryFilter::operator()(const CDBook& book) const {
    if (!m_filter && !m_search)
        return true;
    if (!m_filter)
        return searchesRecords(book);
    const StoredBookView view = StoredBookView::read(book);
    if (!matches(*m_filter, book, view))
        return false;
    if (!m_search)
        return true;
    // A QString contains the empty text, so without this test a search reduced to nothing would
    // let every filtered book through.
    if (m_search->isEmpty())
        return false;
    return searchFields(
        book, view, [this](const QString& field) { return ownContains(field); },
        [this](const QString& field) { return sharedContains(field); },
        [this](const QList<Author>& list) { return authorsContain(list); });
}

bool LibraryFilter::searchesRecords(const CDBook& book) const {
    // The search alone, read straight from the records: the title first (a match spares reading the
    // related records), then the names as the view would give them, without building the view.
    if (m_search->isEmpty())
        return false;
    if (const auto title = book.title(); title && ownContains(*title))
        return true;
    const auto writers = book.authors();
    // A lone author with an id may already have an answer, and then the names are not read again.
    // A remembered "no" falls through to the tags; an unknown author goes to authorsContain, which
    // stores the answer under the same id.
    if (writers.size() == 1 && !writers.front()->id().isEmpty()) {
        if (auto found = m_authorMatches.constFind(writers.front()->id()); found != m_authorMatches.cend()) {
            if (found.value())
                return true;
        } else if (authorsContain(StoredBookView::readAuthors(book))) {
            return true;
        }
    } else if (authorsContain(StoredBookView::readAuthors(book))) {
        return true;
    }
    // The fields follow the order of searchFields. One match is enough, so the order decides how
    // much is read and not the outcome, but a field searched in only one of the two places would
    // make the result depend on whether a filter is set.
    for (const auto& tag : book.tagList())
        if (sharedContains(tag->name()))
            return true;
    if (const auto series = book.series();
        series && !series->isPlaceholder() && sharedContains(series->name()))
        return true;
    if (const auto comment = book.personalComment(); comment && !comment->isEmpty() && ownContains(*comment))
        return true;
    for (const Category& category : StoredBookView::readCategories(book))
        if (sharedContains(category.name()))
            return true;
    return false;
}

bool LibraryFilter::ownContains(const QString& field) const {
    return normalized(field).contains(*m_search);
}

bool LibraryFilter::sharedContains(const QString& field) const {
    // The key is the text as stored, so a tag and a category of the same name share one entry, and
    // a hit skips the normalising.
    if (auto found = m_sharedMatches.constFind(field); found != m_sharedMatches.cend())
        return found.value();
    const bool contained = ownContains(field);
    // Clearing before the insert keeps the memory at 200000 entries at most; a forgotten answer is
    // worked out again when next needed.
    if (m_sharedMatches.size() >= sharedMatchLimit)
        m_sharedMatches.clear();
    m_sharedMatches.insert(field, contained);
    return contained;
}

bool LibraryFilter::authorsContain(const QList<Author>& list) const {
    // The joined texts are rarely the same for two books: only a single author's answer is kept.
    const auto joined = [&] {
        return ownContains(joinedAuthors(list, false)) || ownContains(joinedAuthors(list, true));
    };
    // Most books have one author, written by many of them: the answer is kept by the author's id.
    if (list.size() != 1 || list.first().id().isEmpty())
        return joined();
    if (auto found = m_authorMatches.constFind(list.first().id()); found != m_authorMatches.cend())
        return found.value();
    const bool contained = joined();
    if (m_authorMatches.size() >= sharedMatchLimit)
        m_authorMatches.clear();
    // Authors without an id have been answered above, since they would all share one entry here.
    m_authorMatches.insert(list.first().id(), contained);
    return contained;
}

// Each test can only reject, and an empty list rejects nothing. Of two chosen tags the book needs
// both, while of two chosen series one is enough.
bool LibraryFilter::matches(const Filter& filter, const CDBook& book, const StoredBookView& view) {
    if (!readStatusMatches(filter.readStatus, book.bookReadStatus()))
        return false;
    // Tags by identifier: a filter keeps matching after a tag was renamed or recoloured.
    for (const Tag& tag : filter.tagList) {
        if (std::none_of(view.tags.cbegin(), view.tags.cend(),
                         [&](const Tag& own) { return own.id() == tag.id(); }))
            return false;
    }
    // Category names must be equal exactly, upper and lower case apart, unlike in the search.
    for (const Category& category : filter.categoryList) {
        if (std::none_of(view.categories.cbegin(), view.categories.cend(),
                         [&](const Category& own) { return own.name() == category.name(); }))
            return false;
    }
    // Name and surname must both agree; two absent surnames count as equal.
    for (const Author& author : filter.authorList) {
        if (std::none_of(view.authors.cbegin(), view.authors.cend(), [&](const Author& own) {
                return own.name() == author.name() && own.surname() == author.surname();
            }))
            return false;
    }
    if (!filter.seriesList.isEmpty()) {
        if (!view.series)
            return false;
        // Id and name must both agree, so unlike a tag, a series renamed since the filter was
        // filled no longer matches.
        return std::any_of(filter.seriesList.cbegin(), filter.seriesList.cend(), [&](const Series& series) {
            return series.id() == view.series->id() && series.name() == view.series->name();
        });
    }
    return true;
}

// The search must already have gone through normalized(): the fields are lower-cased before
// comparing, so a raw "Dune" would not be found. Nothing is remembered between calls, which is why
// one test serves both own and shared fields.
bool LibraryFilter::matchesSearch(const QString& normalizedSearch, const CDBook& book,
                                  const StoredBookView& view) {
    // A search that normalises to nothing (only marks that are dropped) is contained in nothing.
    if (normalizedSearch.isEmpty())
        return false;
    const auto contains = [&normalizedSearch](const QString& field) {
        return normalized(field).contains(normalizedSearch);
    };
    const auto authors = [&contains](const QList<Author>& list) {
        return contains(joinedAuthors(list, false)) || contains(joinedAuthors(list, true));
    };
    return searchFields(book, view, contains, contains, authors);
}

bool LibraryFilter::searchFields(const CDBook& book, const StoredBookView& view, const Contains& own,
                                 const Contains& shared, const AuthorsContain& authors) {
    if (const auto title = book.title(); title && own(*title))
        return true;
    if (authors(view.authors))
        return true;
    for (const Tag& tag : view.tags) {
        if (shared(tag.name()))
            return true;
    }
    if (view.series && shared(view.series->name()))
        return true;
    if (const auto comment = book.personalComment(); comment && !comment->isEmpty() && own(*comment))
        return true;
    for (const Category& category : view.categories) {
        if (shared(category.name()))
            return true;
    }
    return false;
}

} // namespace shelvara

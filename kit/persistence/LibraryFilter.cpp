/*
 * Decides for one stored book at a time whether it passes the chosen filter and the search text.
 * The filter runs first, on a view of the book's related records; the search then asks for fields
 * one by one and takes them from that view, or from the records themselves when no filter is in
 * force. Answers about names that many books share are kept between calls, so the test changes
 * state although it is const. They stay valid because the search text is fixed at construction.
 */
#include "kit/persistence/LibraryFilter.h"

#include "kit/model/TextHelpers.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"

#include <QStringList>
#include <algorithm>

namespace shelvara {

namespace {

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
    // Reached by a value outside the enumerators, which then filters nothing out.
    return true;
}

// Enough for the names of a large library; past it the memory is started afresh.
constexpr qsizetype sharedMatchLimit = 200000;

} // namespace

LibraryFilter::LibraryFilter(std::optional<Filter> filter, const std::optional<QString>& search)
    : m_filter(std::move(filter)), m_search(search) {
    // A filter that chooses nothing passes every book; skipping it spares reading the relationships.
    if (m_filter && !m_filter->isFilterApplied())
        m_filter.reset();
}

bool LibraryFilter::operator()(const CDBook& book) const {
    if (passesEverything())
        return true;
    std::optional<StoredBookView> view;
    if (m_filter) {
        // Built once per book and reused by the search below, so the related records are not read
        // a second time.
        view = StoredBookView::read(book);
        if (!matches(*m_filter, book, *view))
            return false;
    }
    if (!m_search.isActive())
        return true;
    // Null makes fieldContains read the records itself. The pointer leads into the local view,
    // which outlives the search call.
    const StoredBookView* read = view ? &*view : nullptr;
    return m_search.matches([&](BookSearch::Field field) { return fieldContains(field, book, read); });
}

bool LibraryFilter::fieldContains(BookSearch::Field field, const CDBook& book,
                                  const StoredBookView* view) const {
    using Field = BookSearch::Field;
    switch (field) {
    case Field::title: {
        const auto title = book.title();
        return title && ownContains(*title);
    }
    case Field::authorsNameFirst:
        return view ? authorsContain(view->authors) : recordAuthorsContain(book);
    case Field::authorsSurnameFirst:
        return false; // tested with the name-first form, so that one author's answer is kept once
    case Field::tagNames:
        if (view)
            return std::any_of(view->tags.cbegin(), view->tags.cend(),
                               [&](const Tag& tag) { return sharedContains(tag.name()); });
        // Without a view the tags are read one at a time, and the first match spares reading the
        // rest.
        for (const auto& tag : book.tagList())
            if (sharedContains(tag->name()))
                return true;
        return false;
    case Field::seriesName: {
        if (view)
            return view->series && sharedContains(view->series->name());
        const auto series = book.series();
        // A placeholder series counts as none, so the search cannot match its name.
        return series && !series->isPlaceholder() && sharedContains(series->name());
    }
    case Field::personalComment: {
        // Tested with ownContains because a comment belongs to one book: keeping its answer would
        // fill the shared memory with texts that hardly recur.
        const auto comment = book.personalComment();
        return comment && !comment->isEmpty() && ownContains(*comment);
    }
    case Field::categoryNames: {
        const QList<Category> categories = view ? view->categories : StoredBookView::readCategories(book);
        return std::any_of(categories.cbegin(), categories.cend(),
                           [&](const Category& category) { return sharedContains(category.name()); });
    }
    }
    return false;
}

bool LibraryFilter::ownContains(const QString& field) const {
    return m_search.foundIn(field);
}

bool LibraryFilter::sharedContains(const QString& field) const {
    // The test is whether an entry exists, not what it holds, so a kept "not contained" also
    // spares the search.
    if (auto found = m_sharedMatches.constFind(field); found != m_sharedMatches.cend())
        return found.value();
    const bool contained = ownContains(field);
    // At 200000 kept names the next new one empties the hash and becomes its single entry; names
    // dropped this way are just searched again.
    if (m_sharedMatches.size() >= sharedMatchLimit)
        m_sharedMatches.clear();
    m_sharedMatches.insert(field, contained);
    return contained;
}

bool LibraryFilter::authorsContain(const QList<Author>& list) const {
    // The joined texts are rarely the same for two books: only a single author's answer is kept.
    const auto joined = [&] {
        // The second form is joined only when the first does not contain the search.
        return ownContains(BookSearch::joinedAuthors(list, false)) ||
               ownContains(BookSearch::joinedAuthors(list, true));
    };
    // Most books have one author, written by many of them: the answer is kept by the author's id.
    if (list.size() != 1 || list.first().id().isEmpty())
        return joined();
    if (auto found = m_authorMatches.constFind(list.first().id()); found != m_authorMatches.cend())
        return found.value();
    const bool contained = joined();
    if (m_authorMatches.size() >= sharedMatchLimit)
        m_authorMatches.clear();
    m_authorMatches.insert(list.first().id(), contained);
    return contained;
}

bool LibraryFilter::recordAuthorsContain(const CDBook& book) const {
    // A single author's kept answer spares reading the author's record.
    const auto writers = book.authors();
    if (writers.size() == 1 && !writers.front()->id().isEmpty())
        if (auto found = m_authorMatches.constFind(writers.front()->id()); found != m_authorMatches.cend())
            return found.value();
    // For a single author with an id this also stores the answer, so the next book by that author
    // returns above without reading the author's record.
    return authorsContain(StoredBookView::readAuthors(book));
}

// Requirements of different kinds add up, and an empty list requires nothing. A filter with tags A
// and B rejects a book tagged A alone.
bool LibraryFilter::matches(const Filter& filter, const CDBook& book, const StoredBookView& view) {
    if (!readStatusMatches(filter.readStatus, book.bookReadStatus()))
        return false;
    // Tags by identifier: a filter keeps matching after a tag was renamed or recoloured.
    for (const Tag& tag : filter.tagList) {
        if (std::none_of(view.tags.cbegin(), view.tags.cend(),
                         [&](const Tag& own) { return own.id() == tag.id(); }))
            return false;
    }
    // Compared by exact name, unlike tags, so the identifiers of the categories play no part.
    for (const Category& category : filter.categoryList) {
        if (std::none_of(view.categories.cbegin(), view.categories.cend(),
                         [&](const Category& own) { return own.name() == category.name(); }))
            return false;
    }
    for (const Author& author : filter.authorList) {
        if (std::none_of(view.authors.cbegin(), view.authors.cend(), [&](const Author& own) {
                return own.name() == author.name() && own.surname() == author.surname();
            }))
            return false;
    }
    // A book has at most one series, so asking for every chosen one would reject all books as soon
    // as two were chosen. A book without a series fails, and a match needs both id and name to
    // agree.
    if (!filter.seriesList.isEmpty()) {
        if (!view.series)
            return false;
        return std::any_of(filter.seriesList.cbegin(), filter.seriesList.cend(), [&](const Series& series) {
            return series.id() == view.series->id() && series.name() == view.series->name();
        });
    }
    return true;
}

} // namespace shelvara

#include "kit/services/LibraryFilter.h"

#include "kit/model/TextHelpers.h"
#include "kit/persistence/CDBook.h"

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
    return true;
}

QString joinedAuthors(const QList<Author>& authors, bool surnameFirst) {
    QStringList texts;
    texts.reserve(authors.size());
    for (const Author& author : authors)
        texts.append(surnameFirst ? author.completeSurnameName() : author.completeNameSurname());
    return texts.join(QStringLiteral(", "));
}

} // namespace

LibraryFilter::LibraryFilter(std::optional<Filter> filter, const std::optional<QString>& search)
    : m_filter(std::move(filter)) {
    // A filter that chooses nothing passes every book; skipping it spares reading the relationships.
    if (m_filter && !m_filter->isFilterApplied())
        m_filter.reset();
    if (search && !TextHelpers::lowercased(*search).isEmpty())
        m_search = normalized(*search);
}

QString LibraryFilter::normalized(const QString& text) {
    return TextHelpers::searchNormalized(TextHelpers::lowercased(text));
}

bool LibraryFilter::operator()(const CDBook& book) const {
    if (!m_filter && !m_search)
        return true;
    const StoredBookView view = StoredBookView::read(book);
    if (m_filter && !matches(*m_filter, book, view))
        return false;
    return !m_search || matchesSearch(*m_search, book, view);
}

bool LibraryFilter::matches(const Filter& filter, const CDBook& book, const StoredBookView& view) {
    if (!readStatusMatches(filter.readStatus, book.bookReadStatus()))
        return false;
    for (const Tag& tag : filter.tagList) {
        if (!view.tags.contains(tag))
            return false;
    }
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
    if (!filter.seriesList.isEmpty()) {
        if (!view.series)
            return false;
        return std::any_of(filter.seriesList.cbegin(), filter.seriesList.cend(), [&](const Series& series) {
            return series.id() == view.series->id() && series.name() == view.series->name();
        });
    }
    return true;
}

bool LibraryFilter::matchesSearch(const QString& normalizedSearch, const CDBook& book,
                                  const StoredBookView& view) {
    // A search that normalises to nothing (only marks that are dropped) is contained in nothing.
    if (normalizedSearch.isEmpty())
        return false;
    const auto contains = [&normalizedSearch](const QString& field) {
        return normalized(field).contains(normalizedSearch);
    };
    if (const auto title = book.title(); title && contains(*title))
        return true;
    if (contains(joinedAuthors(view.authors, false)) || contains(joinedAuthors(view.authors, true)))
        return true;
    for (const Tag& tag : view.tags) {
        if (contains(tag.name()))
            return true;
    }
    if (view.series && contains(view.series->name()))
        return true;
    if (const auto comment = book.personalComment(); comment && !comment->isEmpty() && contains(*comment))
        return true;
    for (const Category& category : view.categories) {
        if (contains(category.name()))
            return true;
    }
    return false;
}

} // namespace shelvara

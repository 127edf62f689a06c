/*
 * Puts the search and the texts it is tried on through the same searchForm, so that a plain
 * substring test decides.
 */
#include "kit/persistence/BookSearch.h"

#include "kit/model/TextHelpers.h"
#include "platform/store/TextFolding.h"

#include <QStringList>

namespace shelvara {

BookSearch::BookSearch(const std::optional<QString>& text) {
    // Stays inactive here; a text that only the later folding empties is active but matches
    // nothing.
    if (!text || TextHelpers::lowercased(*text).isEmpty())
        return;
    m_active = true;
    m_searchText = searchForm(*text);
}

QString BookSearch::searchForm(const QString& text) {
    return platform::TextFolding::searchNormalized(TextHelpers::lowercased(text));
}

bool BookSearch::foundIn(const QString& text) const {
    // Every string contains the empty one, so the first test is needed.
    return !m_searchText.isEmpty() && searchForm(text).contains(m_searchText);
}

QString BookSearch::joinedAuthors(const QList<Author>& authors, bool surnameFirst) {
    QStringList texts;
    texts.reserve(authors.size());
    for (const Author& author : authors)
        texts.append(surnameFirst ? author.completeSurnameName() : author.completeNameSurname());
    return texts.join(QStringLiteral(", "));
}

} // namespace shelvara

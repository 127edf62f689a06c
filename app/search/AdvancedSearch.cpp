/*
 * Builds one display text from the fields that are present: title "Dune" without an author gives
 * "Dune - " and the language's name.
 */
#include "app/search/AdvancedSearch.h"

#include <QStringList>

namespace shelvara {

QString AdvancedSearch::searchText() const {
    QStringList parts;
    if (title)
        parts.append(*title);
    if (author)
        parts.append(*author);
    if (language)
        parts.append(language->localizedString());
    return parts.join(QStringLiteral(" - "));
}

} // namespace shelvara

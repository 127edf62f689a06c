#pragma once
// An online query by title, author and language instead of one free text, with the text the results
// screen shows for it in its search bar.

#include "kit/model/Language.h"

#include <QString>
#include <optional>

namespace shelvara {

struct AdvancedSearch {
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<Language> language;

    // The present parts (title, author, the language's name) joined by " - "; a present empty text still
    // counts as a part.
    QString searchText() const;
};

} // namespace shelvara

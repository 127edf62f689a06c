#pragma once
// The order in which the filter's choice lists offer their values: by lower-cased name (authors by surname,
// then name), digit runs compared by value ('Vol 2' before 'Vol 10'), no locale; values whose keys compare
// equal keep the order in which they were collected.

#include "kit/model/Author.h"
#include "kit/model/Category.h"
#include "kit/model/Series.h"
#include "kit/model/Tag.h"

#include <QList>

namespace shelvara {

class ChoiceOrder {
public:
    static QList<Tag> sorted(QList<Tag> tags);
    static QList<Category> sorted(QList<Category> categories);
    static QList<Author> sorted(QList<Author> authors);
    static QList<Series> sorted(QList<Series> series);
};

} // namespace shelvara

#pragma once
// What the book index (its search text) reads of a stored book's authors and categories: values read from
// the record's relationships (or, for a record that predates them, from the legacy name lists). On the
// record's context queue.

#include "kit/model/Author.h"
#include "kit/model/Category.h"

#include <QList>

namespace shelvara {

class CDBook;

class StoredBookView {
public:
    static QList<Category> readCategories(const CDBook& book);
    static QList<Author> readAuthors(const CDBook& book);
};

} // namespace shelvara

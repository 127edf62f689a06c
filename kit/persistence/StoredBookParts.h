#pragma once
// The related records of a stored book as values, in display order: authors (or the legacy name list),
// categories (or the legacy list, kept in its order), tags with colour and count, series (none for the
// placeholder) and the loan contact. Shared by Book and BookLite; runs on the record's context queue.

#include "kit/model/Author.h"
#include "kit/model/Category.h"
#include "kit/model/Contact.h"
#include "kit/model/Series.h"
#include "kit/model/Tag.h"

#include <QList>
#include <optional>

namespace shelvara {

class CDBook;

struct StoredBookParts {
    QList<Author> authors;
    QList<Category> categories;
    QList<Tag> tags;
    std::optional<Series> series;
    std::optional<Contact> loaned;

    static StoredBookParts read(const CDBook& book);
};

} // namespace shelvara

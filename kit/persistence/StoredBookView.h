#pragma once
// What the library filter and search see of a stored book: its tags, categories, authors and series as
// values, read from the record's relationships (or, for records that predate them, from the legacy name
// lists). Built on the record's context queue.

#include "kit/model/Author.h"
#include "kit/model/Category.h"
#include "kit/model/Series.h"
#include "kit/model/Tag.h"

#include <QList>
#include <optional>

namespace shelvara {

class CDBook;

struct StoredBookView {
    // Each with its stored colour, or "darkGreen" when none is stored. The book counts are left at 0:
    // no test compares them, and counting them would cost a store query per tag.
    QList<Tag> tags;
    // Names trimmed of spaces and tabs.
    QList<Category> categories;
    // Names and surnames trimmed of spaces and tabs; absent parts stay absent.
    QList<Author> authors;
    // None for a book without a series and for one linked to the placeholder series.
    std::optional<Series> series;

    static StoredBookView read(const CDBook& book);
    // The categories and the authors alone, as `read` gives them.
    static QList<Category> readCategories(const CDBook& book);
    static QList<Author> readAuthors(const CDBook& book);
};

} // namespace shelvara

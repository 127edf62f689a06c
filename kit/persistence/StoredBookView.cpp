#include "kit/persistence/StoredBookView.h"

#include "kit/model/DisplayOrder.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDWriter.h"
#include "platform/core/Uuid.h"

namespace shelvara {

QList<Category> StoredBookView::readCategories(const CDBook& book) {
    // The store has no "absent" relationship: an empty one stands for it, and then the legacy list of an
    // old record is read, exactly as the book values shown on screen are, so that the search finds what
    // the lists show.
    QList<Category> list;
    const auto categories = book.categoryList();
    if (!categories.empty()) {
        for (const auto& category : categories)
            list.append(Category(category->id(), category->name()));
    } else if (const auto names = book._deprecatedCategories()) {
        for (const QString& name : *names)
            list.append(Category(platform::makeUuidString(), name));
    }
    return list;
}

QList<Author> StoredBookView::readAuthors(const CDBook& book) {
    QList<Author> list;
    const auto writers = book.authors();
    if (!writers.empty()) {
        for (const auto& writer : writers)
            list.append(Author(writer->id(), writer->name(), writer->surname()));
    } else if (const auto names = book._deprecatedAuthors()) {
        for (const QString& name : *names)
            list.append(Author::fromCompleteName(name));
    }
    // The relationship has no order; the display order makes the joined author texts of the search the
    // ones the reader sees.
    DisplayOrder::sortAuthors(list);
    return list;
}

} // namespace shelvara

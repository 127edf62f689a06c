#pragma once
// One section of a pick list as a presenter hands it to the screen: which section, and its rows in order.

#include "app/shell/controls/SelectableItem.h"
#include "kit/model/Book.h"

#include <QList>
#include <vector>

namespace shelvara {

struct SelectableItemSectionViewModel {
    SelectableItemSection section = SelectableItemSection::section1;
    std::vector<SelectableItem> items;

    // The one section of a book picker: a row per book, in order, with the book's identifier, its title (the
    // empty text without one) and the book itself as the row's value.
    static std::vector<SelectableItemSectionViewModel> bookRows(QList<Book> books);
};

} // namespace shelvara

/*
 * Turns a list of books into the single section of a picker, which is returned even when there are
 * no books.
 */
#include "app/shell/controls/SelectableItemSectionViewModel.h"

namespace shelvara {

std::vector<SelectableItemSectionViewModel> SelectableItemSectionViewModel::bookRows(QList<Book> books) {
    SelectableItemSectionViewModel section;
    section.section = SelectableItemSection::section1;
    section.items.reserve(size_t(books.size()));
    // The books move into their rows; nothing reads the list after.
    for (Book& book : books) {
        // Copied, not moved, out of the book: the book itself moves into the row afterwards and
        // must still carry its identifier and title.
        QString id = book.id;
        QString title = book.title.value_or(QString());
        section.items.push_back(SelectableItem{std::move(id), std::move(title), std::nullopt, std::nullopt,
                                               std::any(std::move(book))});
    }
    std::vector<SelectableItemSectionViewModel> sections;
    sections.push_back(std::move(section));
    return sections;
}

} // namespace shelvara

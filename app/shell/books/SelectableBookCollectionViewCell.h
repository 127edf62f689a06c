#pragma once
// The row of the book picker: the cover, the title, the authors and a check mark (a green tick when the
// book is picked, a grey circle otherwise). One painter draws every row; the screen tells it which rows
// are picked and where the covers come from.

#include "app/shell/books/BookCoverCache.h"
#include "app/shell/controls/SelectableItem.h"
#include "platform/ui/CellRenderer.h"

#include <functional>

namespace shelvara {

class SelectableBookCollectionViewCell : public platform::CellRenderer<SelectableItem> {
public:
    static constexpr int rowHeight = 92;
    static constexpr QSize coverSize{44, 66};

    std::function<bool(const SelectableItem&)> isSelected;
    BookCoverCache* covers = nullptr;

    void paint(QPainter& painter, const platform::CellContext& cell,
               const SelectableItem& item) const override;
    int heightForWidth(int, const SelectableItem&) const override { return rowHeight; }
    QString accessibleText(const SelectableItem& item) const override;
};

} // namespace shelvara

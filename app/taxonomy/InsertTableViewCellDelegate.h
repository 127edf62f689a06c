#pragma once
// What an editable row tells the screen that owns it: Return was pressed in its name field, its height
// changed (the tag row's palette opened or closed), its entry changed (every keystroke, every colour) and
// its delete button was pressed. Each passes the row; the entry is the row's own edited copy.

#include "app/taxonomy/InsertItem.h"

namespace shelvara {

class InsertTableViewCell;

class InsertTableViewCellDelegate {
public:
    virtual ~InsertTableViewCellDelegate() = default;
    virtual void returnDidTap(InsertTableViewCell& cell) = 0;
    virtual void heightDidChange(InsertTableViewCell& cell) = 0;
    virtual void itemDidChange(InsertTableViewCell& cell, const InsertItem& item) = 0;
    virtual void deleteDidTap(InsertTableViewCell& cell, const InsertItem& item) = 0;
};

} // namespace shelvara

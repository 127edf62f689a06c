#pragma once
// What the grouped reorderable list asks of its presenter: attaching, the add button, a row's delete
// button, a row dropped at a new place, and saving.

#include "app/search/GroupedItem.h"

#include <memory>

namespace shelvara {

class GroupedAddListViewProtocol;

class GroupedAddListPresenterProtocol {
public:
    virtual ~GroupedAddListPresenterProtocol() = default;
    // The presenter keeps the screen weakly.
    virtual void attach(const std::shared_ptr<GroupedAddListViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void add() = 0;
    virtual void deleteItem(const GroupedItem& item) = 0;
    // The row was dropped so that it ends up at this row index.
    virtual void move(const GroupedItem& item, int to) = 0;
    virtual void done() = 0;
};

} // namespace shelvara

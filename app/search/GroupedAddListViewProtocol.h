#pragma once
// What the presenter of the grouped reorderable list tells it: its title, its leading bar items (the title
// follows them) and its rows.

#include "app/search/GroupedItem.h"
#include "app/shell/MainViewProtocol.h"
#include "platform/ui/BarButtonItem.h"

#include <QList>
#include <memory>
#include <vector>

namespace shelvara {

class GroupedAddListViewProtocol : public MainViewProtocol {
public:
    virtual void setTitle(const QString& title) = 0;
    virtual void
    setLeftBarButtonItems(const std::vector<std::shared_ptr<platform::BarButtonItem>>& items) = 0;
    virtual void show(const QList<GroupedItem>& items, bool animated) = 0;
};

} // namespace shelvara

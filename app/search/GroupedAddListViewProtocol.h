#pragma once
// What the presenter of the grouped reorderable list tells it: its title, whether it shows a Save button
// (ahead of the title; it calls the presenter's done()) and its rows.

#include "app/search/GroupedItem.h"
#include "app/shell/flow/MainViewProtocol.h"

#include <QList>

namespace shelvara {

class GroupedAddListViewProtocol : public MainViewProtocol {
public:
    virtual void setTitle(const QString& title) = 0;
    virtual void showSaveButton(bool show) = 0;
    virtual void show(const QList<GroupedItem>& items, bool animated) = 0;
};

} // namespace shelvara

#pragma once
// What the filter screen's presenter tells it: the rows of its two sections, whether the leading button
// saves or closes, whether the reset button shows, and the count line.

#include "app/shell/controls/IconCellItem.h"
#include "app/shell/flow/MainViewProtocol.h"

#include <QList>

namespace shelvara {

class FilterViewProtocol : public MainViewProtocol {
public:
    virtual void show(const QList<IconCellItem>& bookFields, const QList<IconCellItem>& personalFields) = 0;
    virtual void setSaveEnabled(bool enabled) = 0;
    virtual void setResetVisible(bool visible) = 0;
    virtual void setInfo(const QString& text) = 0;
};

} // namespace shelvara

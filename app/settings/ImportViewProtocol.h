#pragma once
// What the import presenter tells its screen: the file row with the field rows under it, and whether the
// Import button can be used.

#include "app/shell/flow/MainViewProtocol.h"
#include "kit/transfer/ImportItem.h"

#include <QList>

namespace shelvara {

class ImportViewProtocol : public MainViewProtocol {
public:
    virtual void show(const ImportItem& selectItem, const QList<ImportItem>& items) = 0;
    virtual void setImportEnabled(bool enabled) = 0;
};

} // namespace shelvara

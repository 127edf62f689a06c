#pragma once
// What the import screen asks of its presenter: attaching the view, the file row, a field row and the
// Import button.

#include "kit/transfer/ImportItem.h"

#include <memory>

namespace shelvara {

class ImportViewProtocol;

class ImportPresenterProtocol {
public:
    virtual ~ImportPresenterProtocol() = default;
    virtual void attach(const std::shared_ptr<ImportViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void selectFile() = 0;
    virtual void didSelect(const ImportItem& item) = 0;
    virtual void importDidTap() = 0;
};

} // namespace shelvara

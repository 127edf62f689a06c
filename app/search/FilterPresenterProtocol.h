#pragma once
// What the filter screen asks of its presenter: attaching, a row tapped, apply, reset, close, letting go.

#include "app/shell/controls/IconCellItem.h"

#include <memory>

namespace shelvara {

class FilterViewProtocol;

class FilterPresenterProtocol {
public:
    virtual ~FilterPresenterProtocol() = default;
    // The presenter keeps the screen weakly.
    virtual void attach(const std::shared_ptr<FilterViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void didSelect(const IconCellItem& item) = 0;
    virtual void apply() = 0;
    virtual void reset() = 0;
    virtual void dismiss() = 0;
};

} // namespace shelvara

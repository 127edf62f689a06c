#pragma once
// What the settings screen asks of its presenter: its rows, the taps on them, the switch of a row and
// closing the settings.

#include "app/shell/controls/IconCellItem.h"

#include <memory>

namespace shelvara {

class SettingsViewProtocol;

class SettingsPresenterProtocol {
public:
    virtual ~SettingsPresenterProtocol() = default;
    // Keeps the view weakly and shows the rows and the close button on it.
    virtual void loadSettingRows(const std::shared_ptr<SettingsViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void didSelectSettingAction(const IconCellItem& item) = 0;
    virtual void switchChanged(const IconCellItem& item, bool isOn) = 0;
    virtual void dismiss() = 0;
};

} // namespace shelvara

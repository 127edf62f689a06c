#pragma once
// The role through which the category list ends its screen: played by the picker's coordinator (which closes
// its sheet) and by the settings flow (which pops the manager). The presenter holds it through its weak
// forwarder.

namespace shelvara {

class CategoryAdding {
public:
    virtual ~CategoryAdding() = default;
    // The list gives up (after a failed store operation); no selection is handed over.
    virtual void finish() = 0;
};

} // namespace shelvara

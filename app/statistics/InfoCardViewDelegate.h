#pragma once
// What an info card tells its owner: a press on it began, and a press ended on it (a tap). A press that is
// cancelled (released outside the card, the window losing focus) reports no end.

namespace shelvara {

class InfoCardView;

class InfoCardViewDelegate {
public:
    virtual ~InfoCardViewDelegate() = default;

    virtual void infoCardViewDidBeginPress(InfoCardView& card) = 0;
    virtual void infoCardViewDidEndPress(InfoCardView& card) = 0;
};

} // namespace shelvara

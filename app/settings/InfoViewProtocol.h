#pragma once
// What the about presenter holds of its screen: nothing beyond what every screen offers.

#include "app/shell/flow/MainViewProtocol.h"

namespace shelvara {

class InfoViewProtocol : public MainViewProtocol {};

} // namespace shelvara

#pragma once
// The flows of every screen area, installed as main.cpp installs them before the window opens.

#include "app/shell/flow/ScreenProviders.h"

namespace apptest {

shelvara::ScreenProviders programProviders();

} // namespace apptest

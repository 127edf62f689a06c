#pragma once
// The alert shown while a screen waits for a longer task: the "WaitLoading" message over a spinning
// indicator, without buttons.

#include "platform/ui/AlertController.h"

#include <memory>

namespace shelvara {

std::shared_ptr<platform::AlertController> makeLoadingAlert();

} // namespace shelvara

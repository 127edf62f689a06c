#pragma once
// Installs, before the first test of a program, the flows of the screen areas the program links, as the
// program installs them at start-up, so that a coordinator under test opens the other areas' real flows:
//
//     const bool flows = testsupport::installFlows({installDetailsProviders, installInsertProviders});

#include "app/shell/flow/ScreenProviders.h"

#include <initializer_list>

namespace testsupport {

using FlowInstaller = void (*)(shelvara::ScreenProviders&);

// Registers the installation with GoogleTest (call it from a namespace-scope initializer); answers true.
bool installFlows(std::initializer_list<FlowInstaller> installers);

} // namespace testsupport

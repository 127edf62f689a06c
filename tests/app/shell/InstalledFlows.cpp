/*
 * Wraps installer functions in a GoogleTest environment whose SetUp() runs them in list order on
 * one ScreenProviders, then installs the result.
 */
#include "InstalledFlows.h"

#include <gtest/gtest.h>
#include <vector>

namespace testsupport {

namespace {

class InstalledFlows : public ::testing::Environment {
public:
    explicit InstalledFlows(std::vector<FlowInstaller> installers) : m_installers(std::move(installers)) {}

    void SetUp() override {
        shelvara::ScreenProviders providers;
        for (const FlowInstaller install : m_installers)
            install(providers);
        shelvara::ScreenProviders::install(providers);
    }

private:
    std::vector<FlowInstaller> m_installers;
};

} // namespace

// GoogleTest owns and deletes the environment. The pointers are copied into a vector because the
// initializer list's array does not last until SetUp().
bool installFlows(std::initializer_list<FlowInstaller> installers) {
    ::testing::AddGlobalTestEnvironment(new InstalledFlows(std::vector<FlowInstaller>(installers)));
    return true;
}

} // namespace testsupport

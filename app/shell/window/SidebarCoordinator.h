#pragma once
// The coordinator behind the sidebar: it opens the settings as a sheet over the sidebar and keeps that
// flow as its child until the user closes it. While the settings are shown, asking again only brings
// their sheet to the front. The book lists the sidebar shows are not its children.

#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/startup/AppLinks.h"

namespace shelvara {

class RepositoryFactory;

class SidebarCoordinator : public BaseCoordinator {
public:
    // navigationController: one the sidebar never shows; viewController: the sidebar, held weakly (it
    // owns this coordinator), from which the settings are presented.
    SidebarCoordinator(std::shared_ptr<RepositoryFactory> repositoryFactory, AppLinks links,
                       ScreenProviders::Settings settingsProvider,
                       std::shared_ptr<platform::NavigationController> navigationController,
                       std::weak_ptr<platform::ViewController> viewController);

    // Nothing to show: the sidebar is the flow's screen.
    void start() override {}
    void showSettings();

    // The settings flow on screen (or being presented), if any.
    std::shared_ptr<Coordinator> settingsCoordinator() const;

    const std::shared_ptr<RepositoryFactory>& repositoryFactory() const { return m_repositoryFactory; }
    const AppLinks& links() const { return m_links; }

private:
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    AppLinks m_links;
    ScreenProviders::Settings m_settingsProvider;
    std::weak_ptr<platform::ViewController> m_viewController;
};

} // namespace shelvara

#pragma once
// What the four pickers of this area (tags, authors, series, categories) share: the repository factory
// and the selectable flag they were made with, showing their list as the next screen of their navigation
// controller, and telling the parent that the flow is over: when the list leaves the navigation stack, when
// the user closes the sheet (the Coordinator default) and when the picker reports it itself.

#include "app/shell/flow/Coordinator.h"
#include "app/shell/window/MainNavigationController.h"

#include <memory>

namespace shelvara {

class RepositoryFactory;

class ListPickerCoordinator : public BaseCoordinator {
public:
    std::shared_ptr<RepositoryFactory> repositoryFactory() const { return m_repositoryFactory; }
    bool selectable() const { return m_selectable; }

    // A picker (selectable) in a new navigation controller, not started, with its delegate (held weakly).
    template <class Picker, class Selection, class Delegate>
    static std::shared_ptr<Picker> makePicker(std::shared_ptr<RepositoryFactory> repositoryFactory,
                                              Selection selection, std::weak_ptr<Delegate> delegate) {
        auto picker = std::make_shared<Picker>(platform::ViewController::make<MainNavigationController>(),
                                               std::move(repositoryFactory), std::move(selection), true);
        picker->setDelegate(std::move(delegate));
        return picker;
    }

    // The list screen left the stack: the parent hears that the flow is over, once, and the picker stops
    // watching the navigation controller. Every popped screen is torn down.
    void navigationControllerDidShow(platform::NavigationController& navigationController,
                                     const platform::NavigationTransition& transition) override;

protected:
    ListPickerCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                          std::shared_ptr<RepositoryFactory> repositoryFactory, bool selectable);

    // Watches the sheet and the navigation controller and pushes the list screen.
    void showList(const std::shared_ptr<platform::ViewController>& screen);
    // Whether the screen is the picker's own list.
    virtual bool isList(const platform::ViewController& screen) const = 0;
    // Tells the parent, if there is one, that the flow is over.
    void reportFinished();
    // Pops the top screen, then tells the parent.
    void popAndReportFinished();

private:
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    bool m_selectable;
};

} // namespace shelvara

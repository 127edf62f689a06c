#pragma once
// Navigation by flows: a coordinator makes a flow's screens, gives them their presenters, pushes or
// presents them, starts child flows and cleans up when a child flow ends. It is the delegate of its
// navigation controller (screens popped from it are torn down) and of the presentation of its flow (a
// sheet the user closes ends the flow). Coordinators are shared objects (std::make_shared); a parent holds
// its children, a child its parent weakly. Main thread only.

#include "platform/ui/NavigationController.h"
#include "platform/ui/PresentationDelegate.h"

#include <memory>
#include <vector>

namespace shelvara {

class Coordinator : public platform::NavigationControllerDelegate,
                    public platform::PresentationDelegate,
                    public std::enable_shared_from_this<Coordinator> {
public:
    using Children = std::vector<std::shared_ptr<Coordinator>>;
    using ControllerStack = std::vector<std::shared_ptr<platform::ViewController>>;

    ~Coordinator() override = default;

    virtual std::shared_ptr<platform::NavigationController> navigationController() const = 0;
    virtual void
    setNavigationController(std::shared_ptr<platform::NavigationController> navigationController) = 0;
    // The running child flows, held strongly.
    virtual Children& childCoordinators() = 0;
    // The controllers this coordinator presented for its children, most recent last.
    virtual ControllerStack& childViewControllerStack() = 0;
    virtual std::shared_ptr<Coordinator> parentCoordinator() const = 0;
    virtual void setParentCoordinator(std::weak_ptr<Coordinator> parent) = 0;
    // Shows the flow's first screen.
    virtual void start() = 0;
    // A child flow has ended. The default drops the child and dismisses the controller it was presented
    // in, wherever that sits in childViewControllerStack, at once; its screens are torn down, and the child
    // with them released, on the next main-queue turn (tearDownLater): the child usually ends from inside a
    // gesture on one of its own screens. A child ended before its presentation completed leaves nothing
    // behind. Nothing happens for a coordinator that is not a child.
    virtual void childDidFinish(const std::shared_ptr<Coordinator>& child);

    // What the flow shows over its parent when it is presented: its navigation controller by default (the
    // settings flow presents a split view).
    virtual std::shared_ptr<platform::ViewController> flowViewController() const {
        return navigationController();
    }
    // Called by the parent's default childDidFinish once the flow's controller was dismissed (its screens
    // are torn down on the next main-queue turn).
    virtual void flowDidEnd() {}

    // Opens a child flow: makes this its parent, keeps it, starts it and presents its flow controller from
    // this coordinator's navigation controller. Once the presentation completed, and only while the child
    // still runs and is still on screen, the presented controller joins childViewControllerStack.
    void startPresentedChild(const std::shared_ptr<Coordinator>& child, bool animated = true);

    // The one way screens that leave for good are torn down: every screen adopting MainViewProtocol in the
    // controllers' trees (as they are now, from the root down) gets tearDown() on the next main-queue turn,
    // once the gesture that ended them has returned: one of their presenters may be the caller, and a
    // screen's tearDown lets go of its presenter. Until then the controllers are held, and so are the
    // coordinators of the flows that ended with them (`ended`).
    static void tearDownLater(const std::vector<std::shared_ptr<platform::ViewController>>& roots,
                              Children ended = {});

    // A sheet of this flow's own (a picker, a form) presented over `from`; once it is on screen, and only
    // while this coordinator exists, it joins childViewControllerStack.
    void presentRecorded(const std::shared_ptr<platform::ViewController>& from,
                         const std::shared_ptr<platform::ViewController>& controller);
    // The same for a screen in a navigation controller of its own (a MainNavigationController of the
    // given size, whose closing by the user this coordinator hears of); answers that controller.
    std::shared_ptr<platform::NavigationController>
    presentRecordedInNavigation(const std::shared_ptr<platform::ViewController>& from,
                                const std::shared_ptr<platform::ViewController>& screen, QSize size);
    // Takes the sheet recorded last down; its screens are torn down later (tearDownLater). Nothing when none
    // is recorded.
    void dismissLastRecorded();
    // The user closed a recorded sheet: it leaves the stack and its screens are torn down later. False when
    // the controller was not recorded.
    bool forgetRecorded(const platform::ViewController& presented);

    // NavigationControllerDelegate: screens popped from the navigation controller are torn down later.
    void navigationControllerDidShow(platform::NavigationController& navigationController,
                                     const platform::NavigationTransition& transition) override;
    // PresentationDelegate: the user closed the flow's sheet; the flow ends.
    void presentationDidDismiss(platform::ViewController& presented) override;
};

// The stored state every coordinator shares, for coordinators to derive from.
class BaseCoordinator : public Coordinator {
public:
    explicit BaseCoordinator(std::shared_ptr<platform::NavigationController> navigationController)
        : m_navigationController(std::move(navigationController)) {}

    std::shared_ptr<platform::NavigationController> navigationController() const override {
        return m_navigationController;
    }
    void
    setNavigationController(std::shared_ptr<platform::NavigationController> navigationController) override {
        m_navigationController = std::move(navigationController);
    }
    Children& childCoordinators() override { return m_children; }
    ControllerStack& childViewControllerStack() override { return m_presentedStack; }
    std::shared_ptr<Coordinator> parentCoordinator() const override { return m_parent.lock(); }
    void setParentCoordinator(std::weak_ptr<Coordinator> parent) override { m_parent = std::move(parent); }

    bool animation() const { return m_animation; }
    void setAnimation(bool animation) { m_animation = animation; }

private:
    std::shared_ptr<platform::NavigationController> m_navigationController;
    Children m_children;
    ControllerStack m_presentedStack;
    std::weak_ptr<Coordinator> m_parent;
    bool m_animation = true;
};

} // namespace shelvara

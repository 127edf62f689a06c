/*
 * Checks how a parent flow presents child flows and what is left once they end. The fixture puts a
 * parent flow into a shown window; a child joins the parent's list at once, but its controller
 * reaches the parent's stack only after the main queue has run. Ending a child unlists and
 * dismisses it within the call, while its screens are torn down on a later turn. The tests
 * therefore look before and after draining the queue, and moving a drain changes what is being
 * checked. Screens count their tear-downs, so one left out and one done twice both show.
 */
#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/MainViewProtocol.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace shelvara;
using platform::NavigationController;
using platform::ViewController;

namespace {

// A count instead of a flag: 1 is right for a screen whose flow has ended, 0 for one that lives
// on, and 2 would show a repeated tear-down.
class Screen : public ViewController, public MainViewProtocol {
public:
    explicit Screen(QString name) { setTitle(std::move(name)); }
    int tearDowns = 0;
    void tearDown() override { ++tearDowns; }
};

// Holds strong references to the screens it creates, so their counts can still be read after the
// navigation controller has let them go. They therefore live at least as long as the flow.
class FlowCoordinator : public BaseCoordinator {
public:
    using BaseCoordinator::BaseCoordinator;
    std::vector<std::shared_ptr<Screen>> screens;
    int ended = 0;

    void start() override {
        // weak_from_this needs a shared pointer to own the flow already, so this belongs in start
        // and not in a constructor, and flows are made with make_shared.
        navigationController()->setDelegate(weak_from_this());
        auto first = ViewController::make<Screen>(QStringLiteral("First"));
        screens.push_back(first);
        navigationController()->pushViewController(first, false);
    }
    void push(const QString& name) {
        auto screen = ViewController::make<Screen>(name);
        screens.push_back(screen);
        navigationController()->pushViewController(screen, true);
    }
    void flowDidEnd() override { ++ended; }
};

// A flow that shows itself in a split view, as the settings do.
class SplitFlowCoordinator : public FlowCoordinator {
public:
    using FlowCoordinator::FlowCoordinator;
    std::shared_ptr<platform::SplitViewController> split =
        ViewController::make<platform::SplitViewController>();
    std::shared_ptr<Screen> detail = ViewController::make<Screen>(QStringLiteral("Detail"));
    void start() override {
        // The base start comes first to fill the navigation stack, which then becomes the first
        // column. Its screen can thus be reached both through the split view and through the
        // stack, and must still be torn down just once.
        FlowCoordinator::start();
        split->setViewControllers({navigationController(), detail});
    }
    // The parent presents, stacks and dismisses this controller in place of the navigation
    // controller.
    std::shared_ptr<ViewController> flowViewController() const override { return split; }
    void flowDidEnd() override {
        FlowCoordinator::flowDidEnd();
        // Lets go of both columns as the flow ends. The tear-down comes later and still has to
        // reach the detail screen, although the split view is empty by then.
        split->setViewControllers({});
    }
};

class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = std::make_shared<FlowCoordinator>(ViewController::make<NavigationController>());
        parent->start();
        window.setRootViewController(parent->navigationController());
        window.show();
    }
    void TearDown() override {
        window.hide();
        // Work still queued runs here, while the window and the parent flow exist; both are
        // destroyed only after TearDown.
        testsupport::drainMainQueue();
    }

    // Returns before the presentation has completed. A test that needs the child on the parent's
    // stack drains the queue first; one that ends the child early leaves that out.
    std::shared_ptr<FlowCoordinator> startChild() {
        auto child = std::make_shared<FlowCoordinator>(ViewController::make<NavigationController>());
        parent->startPresentedChild(child);
        return child;
    }

    // Declared before the parent, so it is destroyed after it.
    platform::Window window;
    std::shared_ptr<FlowCoordinator> parent;
};

} // namespace

TEST_F(CoordinatorTest, AChildEndedAfterItsPresentationLeavesNothingBehind) {
    auto child = startChild();
    child->push(QStringLiteral("Second"));
    EXPECT_EQ(parent->childCoordinators().size(), 1u);
    EXPECT_EQ(child->parentCoordinator(), parent);
    EXPECT_TRUE(parent->childViewControllerStack().empty()); // not yet: the presentation completes later
    testsupport::drainMainQueue();
    ASSERT_EQ(parent->childViewControllerStack().size(), 1u);
    EXPECT_EQ(parent->childViewControllerStack()[0], child->navigationController());

    // Unlisting, dismissal and flowDidEnd are finished when this returns; only the tear-down of
    // the screens waits for the queue.
    parent->childDidFinish(child);
    EXPECT_TRUE(parent->childCoordinators().empty());
    EXPECT_TRUE(parent->childViewControllerStack().empty());
    EXPECT_FALSE(child->navigationController()->isPresented());
    EXPECT_EQ(child->ended, 1);
    // The screens are torn down once the gesture that ended the flow has returned.
    for (const auto& screen : child->screens)
        EXPECT_EQ(screen->tearDowns, 0);
    testsupport::drainMainQueue();
    for (const auto& screen : child->screens)
        EXPECT_EQ(screen->tearDowns, 1);
    for (const auto& screen : parent->screens)
        EXPECT_EQ(screen->tearDowns, 0);

    parent->childDidFinish(child); // not a child any more: nothing happens
    parent->childDidFinish(nullptr);
    testsupport::drainMainQueue();
    // Still 1: ending the same child again queued no second tear-down.
    EXPECT_EQ(child->screens[0]->tearDowns, 1);
}

TEST_F(CoordinatorTest, AFlowEndedInsideItsOwnScreensCallOutlivesTheCall) {
    // A screen whose gesture ends its own flow (as Save does) and then goes on with its own work.
    class Ending : public Screen {
    public:
        using Screen::Screen;
        std::function<void()> end;
        bool alive = true;
        ~Ending() override { alive = false; }
        // Ends the flow, then looks around while this call is still running. The answers go out
        // through references, to be checked after it has returned.
        void tapped(bool& stillThere, bool& flowThere, const std::weak_ptr<Coordinator>& flow) {
            end();
            stillThere = alive && tearDowns == 0;
            flowThere = !flow.expired();
        }
    };
    auto child = std::make_shared<FlowCoordinator>(ViewController::make<NavigationController>());
    auto screen = ViewController::make<Ending>(QStringLiteral("Ending"));
    // Pushed directly and not through the flow's own push, which would store a strong reference in
    // screens and blur who keeps this screen alive.
    child->navigationController()->pushViewController(screen, false);
    parent->startPresentedChild(child);
    testsupport::drainMainQueue();
    std::weak_ptr<Coordinator> flow = child;
    std::weak_ptr<ViewController> weakScreen = screen;
    // Both captures are weak. A strong one to the flow would close a ring from screen to closure
    // to flow and back to the screen, and neither would expire.
    screen->end = [weakParent = std::weak_ptr<FlowCoordinator>(parent), flow] {
        if (auto owner = weakParent.lock())
            owner->childDidFinish(flow.lock());
    };
    // The test stops holding the flow, so what keeps it alive during the call below is not the
    // test.
    child.reset();

    bool stillThere = false;
    bool flowThere = false;
    // The local pointer holds the screen through this call, so stillThere turns on the tear-down
    // count being 0. The flow has no such local owner and must be kept until the call is over.
    screen->tapped(stillThere, flowThere, flow);
    screen.reset();
    EXPECT_TRUE(stillThere) << "the screen was torn down during its own call";
    EXPECT_TRUE(flowThere) << "the flow went during its screen's call";
    EXPECT_TRUE(parent->childCoordinators().empty());

    testsupport::drainMainQueue();
    EXPECT_TRUE(flow.expired());
    // Controllers are deleted from the event loop, as between two events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(weakScreen.expired());
}

TEST_F(CoordinatorTest, AChildIsDismissedWhereverItSitsOnTheStack) {
    auto first = startChild();
    auto second = startChild();
    testsupport::drainMainQueue();
    ASSERT_EQ(parent->childViewControllerStack().size(), 2u);

    // Ends the lower of two presented children. It alone may leave the stack, which shrinks from 2
    // to 1, while the second stays presented, visible and not torn down.
    parent->childDidFinish(first);
    testsupport::drainMainQueue();
    EXPECT_EQ(first->screens[0]->tearDowns, 1);
    EXPECT_FALSE(first->navigationController()->isPresented());
    ASSERT_EQ(parent->childViewControllerStack().size(), 1u);
    EXPECT_EQ(parent->childViewControllerStack()[0], second->navigationController());
    EXPECT_TRUE(second->navigationController()->isPresented());
    EXPECT_TRUE(second->screens[0]->isViewVisible());
    EXPECT_EQ(second->screens[0]->tearDowns, 0);
}

TEST_F(CoordinatorTest, AChildEndedBeforeItsPresentationCompletedLeavesNothingBehind) {
    auto child = startChild();
    // The queue has not run, so the presentation is still to complete. Its late completion must
    // not put the ended child's controller on the parent's stack.
    parent->childDidFinish(child);
    testsupport::drainMainQueue();
    EXPECT_TRUE(parent->childCoordinators().empty());
    EXPECT_TRUE(parent->childViewControllerStack().empty());
    EXPECT_FALSE(child->navigationController()->isPresented());
    EXPECT_EQ(child->screens[0]->tearDowns, 1);
}

TEST_F(CoordinatorTest, ASplitViewFlowIsTornDownDismissedAndEmptied) {
    auto child = std::make_shared<SplitFlowCoordinator>(ViewController::make<NavigationController>());
    parent->startPresentedChild(child);
    testsupport::drainMainQueue();
    ASSERT_EQ(parent->childViewControllerStack().size(), 1u);
    EXPECT_EQ(parent->childViewControllerStack()[0], child->split);

    parent->childDidFinish(child);
    EXPECT_FALSE(child->split->isPresented());
    EXPECT_TRUE(child->split->viewControllers().empty());
    testsupport::drainMainQueue();
    EXPECT_EQ(child->screens[0]->tearDowns, 1); // once, though it sits in the split view and its own stack
    EXPECT_EQ(child->detail->tearDowns, 1);
    EXPECT_TRUE(parent->childViewControllerStack().empty());
}

TEST_F(CoordinatorTest, ClosingAChildsSheetEndsTheFlow) {
    auto child = startChild();
    testsupport::drainMainQueue();
    QCloseEvent close;
    // The close event goes straight to the sheet's window, as when a user closes it. The test does
    // not call childDidFinish, so the close itself has to end the flow.
    QCoreApplication::sendEvent(child->navigationController()->sheetWindow(), &close);
    testsupport::drainMainQueue();
    EXPECT_TRUE(parent->childCoordinators().empty());
    EXPECT_TRUE(parent->childViewControllerStack().empty());
    EXPECT_EQ(child->screens[0]->tearDowns, 1);
}

TEST_F(CoordinatorTest, PoppedScreensAreTornDownAndAChildOnTheParentsStackSparesItsScreens) {
    parent->push(QStringLiteral("Pushed"));
    auto pushed = parent->screens.back();
    parent->navigationController()->popViewController(true);
    EXPECT_EQ(pushed->tearDowns, 0); // on the next turn, after the tap on the back button returned
    testsupport::drainMainQueue();
    EXPECT_EQ(pushed->tearDowns, 1);
    EXPECT_EQ(parent->screens[0]->tearDowns, 0);

    // A child that shows its screens on the parent's own navigation controller.
    auto inline_ = std::make_shared<FlowCoordinator>(parent->navigationController());
    inline_->setParentCoordinator(parent);
    // Listed by hand and never started: starting would push another screen and take over as the
    // navigation controller's delegate.
    parent->childCoordinators().push_back(inline_);
    // The controller belongs to the parent, so ending this child must neither tear down the
    // screens on it nor dismiss it.
    parent->childDidFinish(inline_);
    testsupport::drainMainQueue();
    EXPECT_EQ(parent->screens[0]->tearDowns, 0);
    EXPECT_TRUE(parent->navigationController()->isViewVisible());
}

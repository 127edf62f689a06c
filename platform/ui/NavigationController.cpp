/*
 * Keeps an ordered stack of screens, the last one on top, and keeps the bar and the pages in step
 * with it. The push, pop and replace methods only work out the stack they want and hand it to
 * transition, the one place that replaces m_stack. That routine tells the delegate, runs the
 * screens' appearance calls, adopts and releases children, swaps pages and refreshes the bar, in
 * that order where it matters. Until loadView has run, the bar and the pages are null and a
 * transition skips them.
 */
#include "platform/ui/NavigationController.h"

#include "platform/core/Localized.h"
#include "platform/ui/ContainerPages.h"
#include "platform/ui/NavigationBar.h"

#include <QVBoxLayout>
#include <algorithm>

namespace platform {

NavigationController::~NavigationController() {
    // Screens are shared and may outlive this container, so they are released as its children
    // before the stack goes.
    for (const auto& controller : m_stack)
        releaseChild(controller);
}

QWidget* NavigationController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("navigationControllerView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new NavigationBar(view);
    m_bar->setBackAction([this] { popViewController(true); });
    // The bar may have been hidden before it existed; the remembered flag takes effect here.
    m_bar->setVisible(!m_barHidden);
    m_pages = new ContainerPages(view);
    layout->addWidget(m_bar);
    layout->addWidget(m_pages, 1);
    return view;
}

void NavigationController::installChildViews() {
    // Goes from the root up, so that the top screen is shown last.
    for (const auto& controller : m_stack)
        m_pages->show(controller->view());
    updateBar();
}

NavigationBar* NavigationController::navigationBar() {
    // The bar is made in loadView, so asking for it loads the view first.
    loadViewIfNeeded();
    return m_bar;
}

void NavigationController::setNavigationBarHidden(bool hidden) {
    m_barHidden = hidden;
    if (m_bar)
        m_bar->setVisible(!hidden);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return m_stack.empty() ? nullptr : m_stack.back();
}

bool NavigationController::contains(const ViewController* controller) const {
    return std::any_of(m_stack.begin(), m_stack.end(),
                       [&](const auto& entry) { return entry.get() == controller; });
}

std::vector<std::shared_ptr<ViewController>> NavigationController::visibleChildren() const {
    if (m_stack.empty())
        return {};
    return {m_stack.back()};
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    // A screen stands in the stack at most once and never inside itself; the searches by pointer
    // below rely on that.
    if (!controller || contains(controller.get()) || controller.get() == this)
        return;
    Stack next = m_stack;
    next.push_back(std::move(controller));
    transition(std::move(next), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    // The root stays: with one screen or none there is nothing to pop.
    if (m_stack.size() < 2)
        return nullptr;
    auto top = m_stack.back();
    Stack next(m_stack.begin(), m_stack.end() - 1);
    transition(std::move(next), animated);
    return top;
}

NavigationController::Stack NavigationController::popToRootViewController(bool animated) {
    if (m_stack.size() < 2)
        return {};
    // The argument refers to an element of m_stack itself, which works because popToViewController
    // is done with it before transition replaces the stack.
    return popToViewController(m_stack.front(), animated);
}

NavigationController::Stack
NavigationController::popToViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
    auto it = std::find(m_stack.begin(), m_stack.end(), controller);
    // Nothing happens for a screen that is not in the stack or is already on top. With A, B, C, D
    // and a pop to B, the popped list becomes D, C and the new stack A, B; both are copies, taken
    // before transition invalidates the iterator.
    if (it == m_stack.end() || it + 1 == m_stack.end())
        return {};
    Stack popped(it + 1, m_stack.end());
    std::reverse(popped.begin(), popped.end());
    Stack next(m_stack.begin(), it + 1);
    transition(std::move(next), animated);
    return popped;
}

void NavigationController::setViewControllers(Stack controllers, bool animated) {
    Stack unique;
    // The first occurrence wins: A, B, A becomes A, B, with B on top. An empty list is allowed and
    // leaves no top screen.
    for (auto& controller : controllers)
        if (controller && controller.get() != this &&
            std::find(unique.begin(), unique.end(), controller) == unique.end())
            unique.push_back(std::move(controller));
    transition(std::move(unique), animated);
}

// Needs a controller owned by a shared_ptr, so the stack cannot be changed from a constructor.
void NavigationController::transition(Stack newStack, bool animated) {
    auto self = shared_from_this(); // the delegate may release this controller
    const auto oldTop = topViewController();
    const auto newTop = newStack.empty() ? nullptr : newStack.back();

    NavigationTransition change;
    change.shown = newTop;
    change.from = oldTop;
    change.animated = animated;
    // Walked from the top down for the order the delegate expects: going from A, B, C to A, D
    // lists C, then B.
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
        if (std::find(newStack.begin(), newStack.end(), *it) == newStack.end())
            change.popped.push_back(*it);

    // The stack is still the old one during this call. When the new stack is empty, neither
    // delegate call is made.
    if (auto delegate = m_delegate.lock(); delegate && newTop)
        delegate->navigationControllerWillShow(*this, change);

    // Worked out once, so that each begin call below gets its matching end call even if the
    // container's own appearance changes in between. A change beneath the same top screen sends
    // neither.
    const bool visible = appearance() == Appearance::appeared || appearance() == Appearance::appearing;
    const bool topChanges = oldTop != newTop;
    if (visible && topChanges) {
        if (oldTop)
            oldTop->beginAppearanceTransition(false, animated);
        if (newTop)
            newTop->beginAppearanceTransition(true, animated);
    }

    for (const auto& controller : newStack)
        adoptChild(controller);
    m_stack = std::move(newStack);

    if (m_pages) {
        for (const auto& controller : m_stack)
            if (m_pages->indexOf(controller->view()) < 0)
                m_pages->addWidget(controller->view());
        // The new top is shown before the old pages are released, so a page being taken out is no
        // longer the one on show.
        if (newTop)
            m_pages->show(newTop->view());
        for (const auto& gone : change.popped) {
            // Asking an unloaded screen for its view could build one just to throw it away.
            if (gone->isViewLoaded())
                m_pages->release(gone->view());
        }
    }
    for (const auto& gone : change.popped)
        releaseChild(gone);
    updateBar();

    if (visible && topChanges) {
        if (oldTop)
            oldTop->endAppearanceTransition();
        if (newTop)
            newTop->endAppearanceTransition();
    }
    // Locked again, since the delegate may have gone during the change. The popped screens are
    // still alive here, held by change.
    if (auto delegate = m_delegate.lock(); delegate && newTop)
        delegate->navigationControllerDidShow(*this, change);
}

void NavigationController::updateBar() {
    if (!m_bar)
        return;
    auto top = topViewController();
    if (!top) {
        m_bar->setItem(nullptr, {}, {});
        return;
    }
    // Stays empty for the root. Otherwise the first text that is not empty wins: the previous
    // item's back title, its title, that screen's own title, then the word Back.
    QString backTitle;
    if (m_stack.size() > 1) {
        const auto& previous = m_stack[m_stack.size() - 2];
        backTitle = previous->navigationItem().backButtonTitle();
        if (backTitle.isEmpty())
            backTitle = previous->navigationItem().title();
        if (backTitle.isEmpty())
            backTitle = previous->title();
        if (backTitle.isEmpty())
            backTitle = Localized::string(QStringLiteral("Back"));
    }
    m_bar->setItem(&top->navigationItem(), top->title(), backTitle);
    // This runs many times for the same top screen; without the disconnect, connections would pile
    // up and one title change would refresh the bar several times. It drops every connection from
    // that screen to this controller, so others made elsewhere would go too.
    disconnect(top.get(), nullptr, this, nullptr);
    connect(top.get(), &ViewController::titleChanged, this, [this] { updateBar(); });
}

} // namespace platform

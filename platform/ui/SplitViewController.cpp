/*
 * Builds the two-column view on demand and keeps each column's stored controller, child relation,
 * shown view and appearance calls in step. A controller set before the view exists is only stored
 * and adopted; installChildViews places both columns once loadView has made their pages. Later
 * changes go through setViewController, which swaps one column at a time and ends in place.
 */
#include "platform/ui/SplitViewController.h"

#include "platform/ui/ContainerPages.h"

#include <QHBoxLayout>
#include <QSplitter>

namespace platform {

SplitViewController::~SplitViewController() {
    releaseChild(m_primary);
    releaseChild(m_secondary);
}

QWidget* SplitViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, view);
    m_splitter->setChildrenCollapsible(false);
    m_primaryPages = new ContainerPages(m_splitter);
    m_secondaryPages = new ContainerPages(m_splitter);
    m_splitter->addWidget(m_primaryPages);
    m_splitter->addWidget(m_secondaryPages);
    // Stretch 0 against 1: on a resize the primary column keeps its width and the secondary takes
    // up the difference.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({m_primaryWidth, 1000});
    layout->addWidget(m_splitter);
    return view;
}

void SplitViewController::installChildViews() {
    place(Column::primary);
    place(Column::secondary);
}

QSplitter* SplitViewController::splitter() {
    loadViewIfNeeded();
    return m_splitter;
}

void SplitViewController::setPrimaryColumnWidth(int width) {
    m_primaryWidth = width;
    // Before loadView the width is only remembered, and used there. Later the secondary column
    // gets the rest: 300 in a splitter 1200 wide gives 300 and 900, while 260 in one 200 wide
    // gives 1, not -60.
    if (m_splitter)
        m_splitter->setSizes({width, std::max(1, m_splitter->width() - width)});
}

void SplitViewController::place(Column column) {
    ContainerPages* pages = column == Column::primary ? m_primaryPages : m_secondaryPages;
    const auto& controller = column == Column::primary ? m_primary : m_secondary;
    if (!pages)
        return;
    if (controller)
        pages->show(controller->view());
    pages->setVisible(controller != nullptr);
}

void SplitViewController::setViewController(std::shared_ptr<ViewController> controller, Column column) {
    auto& slot = column == Column::primary ? m_primary : m_secondary;
    if (slot == controller)
        return;
    const bool visible = appearance() == Appearance::appeared;
    // A copy, since slot is overwritten below while the old controller still has to end its
    // transition.
    auto old = slot;
    if (visible && old)
        old->beginAppearanceTransition(false, false);
    if (visible && controller)
        controller->beginAppearanceTransition(true, false);
    ContainerPages* pages = column == Column::primary ? m_primaryPages : m_secondaryPages;
    if (old) {
        if (pages && old->isViewLoaded())
            pages->release(old->view());
        releaseChild(old);
    }
    // The parameter is empty after the move, so the steps below read slot.
    slot = std::move(controller);
    adoptChild(slot);
    place(column);
    if (visible && old)
        old->endAppearanceTransition();
    if (visible && slot)
        slot->endAppearanceTransition();
}

std::shared_ptr<ViewController> SplitViewController::viewController(Column column) const {
    return column == Column::primary ? m_primary : m_secondary;
}

std::vector<std::shared_ptr<ViewController>> SplitViewController::viewControllers() const {
    std::vector<std::shared_ptr<ViewController>> out;
    // An empty column is skipped, so a lone secondary controller stands at index 0: the position
    // does not tell the column.
    if (m_primary)
        out.push_back(m_primary);
    if (m_secondary)
        out.push_back(m_secondary);
    return out;
}

void SplitViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    setViewController(controllers.size() > 0 ? controllers[0] : nullptr, Column::primary);
    setViewController(controllers.size() > 1 ? controllers[1] : nullptr, Column::secondary);
}

} // namespace platform

/*
 * Stacks pages on first show and, when destroyed, releases those still held.
 */
#include "platform/ui/ContainerPages.h"

namespace platform {

ContainerPages::~ContainerPages() {
    while (count() > 0)
        release(widget(0));
}

void ContainerPages::show(QWidget* page) {
    if (!page)
        return;
    if (indexOf(page) < 0)
        addWidget(page);
    setCurrentWidget(page);
}

void ContainerPages::release(QWidget* page) {
    if (!page || indexOf(page) < 0)
        return;
    removeWidget(page);
    page->hide();
    // removeWidget leaves the stack as parent, so its destruction would delete the page.
    page->setParent(nullptr);
}

} // namespace platform

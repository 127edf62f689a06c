/*
 * Adds or removes a large title among a bar's left items, gives a bar its plain style and refits
 * it later on the main queue. The parts of the title share one tag, by which a later call finds
 * them among the screen's other items.
 */
#include "app/shell/flow/NavigationHelpers.h"

#include "app/shell/controls/ScaledFont.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <QLabel>

namespace shelvara {

void sizeNavigationBarToFitLater(platform::ViewController& screen) {
    // Weak, so that the queued work does not keep a closed screen alive.
    std::weak_ptr<platform::ViewController> weak = screen.weak_from_this();
    platform::DispatchQueue::main().async([weak] {
        if (auto self = weak.lock())
            if (auto navigation = self->navigationController())
                navigation->navigationBar()->sizeToFit();
    });
}

void setLeftTitle(platform::NavigationItem& item, const std::optional<QString>& title) {
    auto items = item.leftBarButtonItems();
    if (!title) {
        std::erase_if(items, [](const auto& entry) { return entry && entry->tag() == leftTitleItemTag; });
        item.setLeftBarButtonItems(std::move(items));
        return;
    }
    // The space is tagged like the label; otherwise removing the title would leave its gaps
    // behind.
    auto space = platform::BarButtonItem::fixedSpace(16);
    space->setTag(leftTitleItemTag);
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("leftTitle"));
    // Plain text, so that a title such as "<b>A</b>" shows as typed and is not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ScaledFont::system(22, QFont::Medium));
    label->setText(*title);
    auto titleItem = platform::BarButtonItem::withCustomView(label);
    titleItem->setTag(leftTitleItemTag);
    // Appended after the items already there, so replacing a title takes a call without a text
    // first.
    items.push_back(space);
    items.push_back(titleItem);
    items.push_back(space);
    item.setLeftBarButtonItems(std::move(items));
    item.setLeftItemsSupplementBackButton(true);
}

void configureNavigationBar(platform::NavigationController& navigationController,
                            const QColor& backgroundColor) {
    auto* bar = navigationController.navigationBar();
    bar->setBackgroundColor(backgroundColor);
    bar->setShadowVisible(false);
}

} // namespace shelvara

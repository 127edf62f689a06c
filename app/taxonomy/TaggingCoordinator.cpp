/*
 * Connects the tag list screen, its presenter and the flow around them. startPicker makes the
 * coordinator and hands it to the parent to present; start builds the screen and gives the
 * presenter two ways back here. One is the Tagging role, held weakly, which ends in finish; the
 * other is the delegate role, which ends in tagListDidFinish and carries the chosen tags.
 */
#include "app/taxonomy/TaggingCoordinator.h"

#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/taxonomy/TagListPresenter.h"
#include "app/taxonomy/TagListViewController.h"
#include "app/taxonomy/WeakTagging.h"

namespace shelvara {

TaggingCoordinator::TaggingCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                       std::shared_ptr<RepositoryFactory> repositoryFactory,
                                       QList<Tag> selectedTags, bool selectable)
    : ListPickerCoordinator(std::move(navigationController), std::move(repositoryFactory), selectable),
      m_selectedTags(std::move(selectedTags)) {}

std::shared_ptr<TaggingCoordinator>
TaggingCoordinator::startPicker(Coordinator& parent, std::shared_ptr<RepositoryFactory> repositoryFactory,
                                QList<Tag> selectedTags, std::weak_ptr<TaggingCoordinatorDelegate> delegate) {
    auto picker = makePicker<TaggingCoordinator>(std::move(repositoryFactory), std::move(selectedTags),
                                                 std::move(delegate));
    parent.startPresentedChild(picker);
    return picker;
}

void TaggingCoordinator::start() {
    // The coordinator must already be owned by a shared_ptr here, so start cannot be called from
    // the constructor.
    auto self = shared_from_this();
    auto factory = repositoryFactory();
    auto screen = Storyboarded<TagListViewController>::instantiate(AppStoryboard::search);
    auto presenter = std::make_shared<TagListPresenter>(
        m_selectedTags, selectable(), factory->localTagRepository(), factory->feedbackService(),
        std::make_shared<WeakTagging>(std::dynamic_pointer_cast<Tagging>(self)));
    presenter->setDelegate(std::dynamic_pointer_cast<TagListPresenterDelegate>(self));
    screen->presenter = presenter;
    showList(screen);
}

bool TaggingCoordinator::isList(const platform::ViewController& screen) const {
    return dynamic_cast<const TagListViewController*>(&screen) != nullptr;
}

void TaggingCoordinator::finish() {
    popAndReportFinished();
}

void TaggingCoordinator::tagListDidFinish(const QList<Tag>& selectedTags) {
    // Keeps the coordinator alive to the end of the method, even if the delegate or the parent
    // lets go of it during the calls.
    const auto self = shared_from_this();
    // A delegate that is gone is passed over, and the flow is still reported finished.
    if (auto delegate = m_delegate.lock())
        delegate->didSelectTags(selectedTags);
    reportFinished();
}

} // namespace shelvara

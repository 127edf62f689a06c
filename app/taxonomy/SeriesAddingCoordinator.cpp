/*
 * Connects the series list to the flow that opened it. startPicker makes the coordinator and hands
 * it to the parent, and start builds the screen and its presenter and pushes them. The outcome
 * returns either through seriesListDidFinish, with a choice, or through finish, without one; both
 * end in reportFinished.
 */
#include "app/taxonomy/SeriesAddingCoordinator.h"

#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/taxonomy/InsertListViewController.h"
#include "app/taxonomy/SeriesListPresenter.h"
#include "app/taxonomy/WeakSeriesAdding.h"

namespace shelvara {

SeriesAddingCoordinator::SeriesAddingCoordinator(
    std::shared_ptr<platform::NavigationController> navigationController,
    std::shared_ptr<RepositoryFactory> repositoryFactory, std::optional<Series> selectedSeries,
    bool selectable)
    : ListPickerCoordinator(std::move(navigationController), std::move(repositoryFactory), selectable),
      m_selectedSeries(std::move(selectedSeries)) {}

std::shared_ptr<SeriesAddingCoordinator> SeriesAddingCoordinator::startPicker(
    Coordinator& parent, std::shared_ptr<RepositoryFactory> repositoryFactory,
    std::optional<Series> selectedSeries, std::weak_ptr<SeriesAddingCoordinatorDelegate> delegate) {
    auto picker = makePicker<SeriesAddingCoordinator>(std::move(repositoryFactory), std::move(selectedSeries),
                                                      std::move(delegate));
    parent.startPresentedChild(picker);
    return picker;
}

void SeriesAddingCoordinator::start() {
    auto self = shared_from_this();
    auto factory = repositoryFactory();
    auto screen = Storyboarded<InsertListViewController>::instantiate(AppStoryboard::search);
    // The presenter gets its own copy of the initial choice, so m_selectedSeries here keeps the
    // value the picker was opened with.
    auto presenter = std::make_shared<SeriesListPresenter>(
        m_selectedSeries, selectable(), factory->localSeriesRepository(), factory->feedbackService(),
        std::make_shared<WeakSeriesAdding>(std::dynamic_pointer_cast<SeriesAdding>(self)));
    // The presenter holds its delegate weakly, so this link does not keep the coordinator alive.
    presenter->setDelegate(std::dynamic_pointer_cast<SeriesListPresenterDelegate>(self));
    screen->presenter = presenter;
    showList(screen);
}

bool SeriesAddingCoordinator::isList(const platform::ViewController& screen) const {
    // The match is by screen type, not by instance.
    return dynamic_cast<const InsertListViewController*>(&screen) != nullptr;
}

void SeriesAddingCoordinator::finish() {
    reportFinished();
}

void SeriesAddingCoordinator::seriesListDidFinish(const std::optional<Series>& selectedSeries) {
    // Keeps the coordinator alive through both calls, since either receiver may release it. If the
    // delegate is already gone, the choice is dropped but the flow still ends.
    const auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->didSelectSeries(selectedSeries);
    reportFinished();
}

} // namespace shelvara

/*
 * Builds the four manager screens and the lending flow that the settings open. For each kind,
 * manager pairs a list screen with its presenter, starting from an empty selection, and hands the
 * presenter a ManagerRole in place of a coordinator. When the presenter calls finish on that role,
 * the call goes on to the settings flow if it still exists. Showing the screen or starting the
 * lending flow is left to the caller.
 */
#include "app/settings/ManagerScreens.h"

#include "app/lending/LendCoordinator.h"
#include "app/settings/SettingCoordinator.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/taxonomy/AuthorListPresenter.h"
#include "app/taxonomy/AuthorListViewController.h"
#include "app/taxonomy/CategoryListPresenter.h"
#include "app/taxonomy/InsertListViewController.h"
#include "app/taxonomy/SeriesListPresenter.h"
#include "app/taxonomy/TagListPresenter.h"
#include "app/taxonomy/TagListViewController.h"

namespace shelvara {

namespace {

// The settings flow in the roles of the four managers: a manager that gives up asks the flow to finish. It
// holds the flow weakly, so a manager whose store work outlives the settings ends nothing.
class ManagerRole : public Tagging, public AuthorAdding, public SeriesAdding, public CategoryAdding {
public:
    explicit ManagerRole(std::weak_ptr<SettingCoordinator> flow) : m_flow(std::move(flow)) {}
    // One override answers for each base that declares finish, so the same object can be passed to
    // any of the four presenters. The locked pointer keeps the flow alive until its own finish
    // returns.
    void finish() override {
        if (auto flow = m_flow.lock())
            flow->finish();
    }

private:
    std::weak_ptr<SettingCoordinator> m_flow;
};

} // namespace

std::shared_ptr<platform::ViewController>
ManagerScreens::manager(Kind kind, bool selectable, const std::shared_ptr<RepositoryFactory>& factory,
                        const std::shared_ptr<SettingCoordinator>& flow) {
    // The same screens and presenters as the pickers, without a delegate: nothing is handed on.
    auto role = std::make_shared<ManagerRole>(flow);
    // The factory must not be null, since each case calls it directly. There is no default case,
    // so a compiler with switch warnings on can point out a Kind added without a screen.
    switch (kind) {
    case Kind::tags: {
        auto screen = Storyboarded<TagListViewController>::instantiate(AppStoryboard::search);
        screen->presenter = std::make_shared<TagListPresenter>(
            QList<Tag>(), selectable, factory->localTagRepository(), factory->feedbackService(), role);
        return screen;
    }
    // Series and categories share InsertListViewController; the presenter alone makes the
    // difference. A series selection is a single optional value, so empty is nullopt here and an
    // empty list in the other cases.
    case Kind::series: {
        auto screen = Storyboarded<InsertListViewController>::instantiate(AppStoryboard::search);
        screen->presenter = std::make_shared<SeriesListPresenter>(
            std::nullopt, selectable, factory->localSeriesRepository(), factory->feedbackService(), role);
        return screen;
    }
    case Kind::authors: {
        auto screen = Storyboarded<AuthorListViewController>::instantiate(AppStoryboard::search);
        // Authors and categories are also given the book repository, which the tag and series
        // presenters do without.
        screen->presenter = std::make_shared<AuthorListPresenter>(
            QList<Author>(), selectable, factory->localAuthorRepository(), factory->localBookRepository(),
            factory->feedbackService(), role);
        return screen;
    }
    case Kind::categories: {
        auto screen = Storyboarded<InsertListViewController>::instantiate(AppStoryboard::search);
        screen->presenter = std::make_shared<CategoryListPresenter>(
            QList<Category>(), selectable, factory->localCategoryRepository(), factory->localBookRepository(),
            factory->feedbackService(), role);
        return screen;
    }
    }
    // Reached only with a value outside the four enumerators; a caller that casts a number to Kind
    // has to be ready for null.
    return nullptr;
}

std::shared_ptr<Coordinator>
ManagerScreens::lending(std::shared_ptr<platform::NavigationController> navigation,
                        std::shared_ptr<RepositoryFactory> factory, const AppLinks& links) {
    // Nothing here keeps the flow, so it lives only as long as the caller holds the returned
    // pointer.
    return std::make_shared<LendCoordinator>(std::move(navigation), std::move(factory), links);
}

} // namespace shelvara

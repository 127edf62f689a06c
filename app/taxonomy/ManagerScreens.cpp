#include "app/taxonomy/ManagerScreens.h"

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

// The settings flow in the roles of the four managers: a manager that gives up asks the flow to finish
// (the settings hand a finish that holds their flow weakly, so a manager whose store work outlives the
// settings ends nothing).
class ManagerRole : public Tagging, public AuthorAdding, public SeriesAdding, public CategoryAdding {
public:
    explicit ManagerRole(std::function<void()> finish) : m_finish(std::move(finish)) {}
    void finish() override {
        if (m_finish)
            m_finish();
    }

private:
    std::function<void()> m_finish;
};

} // namespace

std::shared_ptr<platform::ViewController>
ManagerScreens::manager(ScreenProviders::ManagerKind kind, bool selectable,
                        const std::shared_ptr<RepositoryFactory>& factory, std::function<void()> finish) {
    using Kind = ScreenProviders::ManagerKind;
    // The same screens and presenters as the pickers, without a delegate: nothing is handed on.
    auto role = std::make_shared<ManagerRole>(std::move(finish));
    switch (kind) {
    case Kind::tags: {
        auto screen = Storyboarded<TagListViewController>::instantiate(AppStoryboard::search);
        screen->presenter = std::make_shared<TagListPresenter>(
            QList<Tag>(), selectable, factory->localTagRepository(), factory->feedbackService(), role);
        return screen;
    }
    case Kind::series: {
        auto screen = Storyboarded<InsertListViewController>::instantiate(AppStoryboard::search);
        screen->presenter = std::make_shared<SeriesListPresenter>(
            std::nullopt, selectable, factory->localSeriesRepository(), factory->feedbackService(), role);
        return screen;
    }
    case Kind::authors: {
        auto screen = Storyboarded<AuthorListViewController>::instantiate(AppStoryboard::search);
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
    return nullptr;
}

} // namespace shelvara

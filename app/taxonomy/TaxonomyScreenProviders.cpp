/*
 * Fills the slots through which callers get a picker without naming its coordinator class. Each
 * picker lambda passes the factory, the current selection and a weak delegate on to makePicker and
 * returns the flow. Presenting it is left to the caller, unlike TaggingCoordinator::startPicker,
 * which also hands it to a parent.
 */
#include "app/taxonomy/TaxonomyScreenProviders.h"

#include "app/shell/flow/ScreenProviders.h"
#include "app/taxonomy/AuthorAddingCoordinator.h"
#include "app/taxonomy/CategoryAddingCoordinator.h"
#include "app/taxonomy/ManagerScreens.h"
#include "app/taxonomy/SeriesAddingCoordinator.h"
#include "app/taxonomy/TaggingCoordinator.h"

namespace shelvara {

// The lambdas capture nothing, so they depend on nothing from this call; a second call just
// assigns the same slots anew.
void installTaxonomyProviders(ScreenProviders& providers) {
    providers.tagPicker = [](ScreenProviders::Factory factory, const QList<Tag>& selectedTags,
                             std::weak_ptr<TaggingCoordinatorDelegate> delegate) -> ScreenProviders::Flow {
        return ListPickerCoordinator::makePicker<TaggingCoordinator>(std::move(factory), selectedTags,
                                                                     std::move(delegate));
    };
    // A single optional value, where the other pickers take lists: an empty one means that no
    // series is selected.
    providers.seriesPicker =
        [](ScreenProviders::Factory factory, const std::optional<Series>& selectedSeries,
           std::weak_ptr<SeriesAddingCoordinatorDelegate> delegate) -> ScreenProviders::Flow {
        return ListPickerCoordinator::makePicker<SeriesAddingCoordinator>(std::move(factory), selectedSeries,
                                                                          std::move(delegate));
    };
    providers.authorPicker =
        [](ScreenProviders::Factory factory, const QList<Author>& selectedAuthors,
           std::weak_ptr<AuthorAddingCoordinatorDelegate> delegate) -> ScreenProviders::Flow {
        return ListPickerCoordinator::makePicker<AuthorAddingCoordinator>(std::move(factory), selectedAuthors,
                                                                          std::move(delegate));
    };
    providers.categoryPicker =
        [](ScreenProviders::Factory factory, const QList<Category>& selectedCategories,
           std::weak_ptr<CategoryAddingCoordinatorDelegate> delegate) -> ScreenProviders::Flow {
        return ListPickerCoordinator::makePicker<CategoryAddingCoordinator>(
            std::move(factory), selectedCategories, std::move(delegate));
    };
    providers.manager = &ManagerScreens::manager;
}

} // namespace shelvara

#pragma once
// The online search flow: the results screen at the root of the flow's navigation controller, the advanced
// search form presented over it, the language picker presented over the form, and the details of a found
// book in a sheet of their own. It keeps what it presented on childViewControllerStack so that each sheet
// can be closed again, and ends when the reader closes the results or swipes the flow away.

#include "app/search/Searching.h"
#include "app/shell/flow/Coordinator.h"

#include <QString>
#include <memory>
#include <optional>

namespace shelvara {

class RepositoryFactory;
class SearchableBookListCollectionViewController;

class SearchCoordinator : public BaseCoordinator, public Searching {
public:
    SearchCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                      std::shared_ptr<RepositoryFactory> repositoryFactory, std::optional<QString> search);

    const std::optional<QString>& search() const { return m_search; }
    std::shared_ptr<SearchableBookListCollectionViewController> rootScreen() const { return m_screen.lock(); }

    void start() override;

    // Searching
    void showDetail(const Book& book) override;
    void showAdvancedSearch(const std::optional<AdvancedSearch>& search,
                            const std::shared_ptr<AdvancedSearchPresenterDelegate>& delegate) override;
    void showLanguageSelection(const std::shared_ptr<SelectLanguagePresenterDelegate>& delegate) override;
    void dismissPresented() override;
    void finish() override;

    // A sheet the user closed: the form or the picker leaves the stack; the flow's own sheet ends the flow.
    void presentationDidDismiss(platform::ViewController& presented) override;

private:
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    std::optional<QString> m_search;
    std::weak_ptr<SearchableBookListCollectionViewController> m_screen;
};

} // namespace shelvara

#pragma once
// The flow of one book's details: the details screen at the root of its own sheet, with its presenter, and
// every flow that starts from it, each as a further sheet over it (the book form, the tag and series
// pickers, another book of the series, the quote editor, the contact picker of a loan). Outside pages
// open in the desktop's browser. The flow ends through finish() (after a save, a deletion or closing) or
// when the user closes its sheet; unsaved edits are then dropped.
//
// Other areas make it through ScreenProviders::details and present it with
// Coordinator::startPresentedChild:
//
//     if (auto details = ScreenProviders::installed().details(repositoryFactory, book, true))
//         startPresentedChild(details);

#include "app/details/Detailing.h"
#include "app/shell/flow/Coordinator.h"
#include "kit/model/Book.h"

#include <QUrl>
#include <functional>
#include <memory>

namespace shelvara {

class DetailsViewController;
class RepositoryFactory;

class DetailCoordinator : public BaseCoordinator, public Detailing {
public:
    // Opens an outside address; false when it could not be handed over.
    using UrlOpener = std::function<bool(const QUrl& url)>;
    static constexpr int sheetWidth = 600;
    static constexpr int sheetHeight = 860;

    DetailCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                      std::shared_ptr<RepositoryFactory> repositoryFactory, Book book, bool showDismiss);

    std::shared_ptr<RepositoryFactory> repositoryFactory() const { return m_repositoryFactory; }
    const Book& book() const { return m_book; }
    bool showDismiss() const { return m_showDismiss; }
    std::shared_ptr<DetailsViewController> screen() const { return m_screen.lock(); }
    // The system browser by default.
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

    void start() override;

    // Detailing
    void edit(const Book& book, const std::shared_ptr<NewBookDetailsPresenter>& delegate) override;
    bool isEditing() override { return !m_form.expired(); }
    void showTags(const QList<Tag>& selectedTags,
                  const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override;
    void showSeries(const std::optional<Series>& selectedSeries,
                    const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override;
    void showBook(const Book& book) override;
    void showQuote(const std::optional<Quote>& quote,
                   const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) override;
    void lend(const std::shared_ptr<SelectContactPresenterDelegate>& delegate) override;
    void open(const QUrl& url) override;
    void dismissLastPresented() override;
    void finish() override;

    // A details screen taken off the stack ends the flow.
    void navigationControllerDidShow(platform::NavigationController& navigationController,
                                     const platform::NavigationTransition& transition) override;

    // Whether open() hands the address on: web addresses only.
    static bool isOpenable(const QUrl& url);

private:
    // The book's details over this screen, as their own flow.
    void showDetails(const Book& book);

    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    Book m_book;
    bool m_showDismiss;
    std::weak_ptr<DetailsViewController> m_screen;
    // The book form opened over the details, while it runs.
    std::weak_ptr<Coordinator> m_form;
    UrlOpener m_urlOpener;
};

} // namespace shelvara

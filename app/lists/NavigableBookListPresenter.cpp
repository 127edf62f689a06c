/*
 * Runs the book list of the Library or the Wishlist tab; the BookState given at construction
 * decides the titles, the placeholders, the books asked for and the bulk actions offered. attach()
 * stores the view, fills it and asks for the welcome sheet last. The add menu and the add sheet
 * offer the same three choices and reach the coordinator through later(), whereas taps on books
 * and key commands call it directly. The sort, filter, tag and series flows get this presenter as
 * their delegate.
 */
#include "app/lists/NavigableBookListPresenter.h"
#include "app/shell/flow/OnMain.h"

#include "app/shell/books/ListAssets.h"
#include "kit/model/Icons.h"
#include "kit/model/Preferences.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

namespace {

using platform::Localized;

// The coordinator call of a menu entry or sheet button, after the current main-queue work.
std::function<void()> later(std::weak_ptr<BookListPresenterBase> weak, std::function<void(Navigating&)> call,
                            std::shared_ptr<Navigating> coordinator) {
    // The menu or sheet keeps the returned function for as long as it exists, so the function
    // holds just weak pointers; a strong one would keep the coordinator alive along with it. A
    // null coordinator gives a weak pointer that never locks, and the entry then does nothing.
    std::weak_ptr<Navigating> weakCoordinator = coordinator;
    return [weak, call, weakCoordinator] {
        // The coordinator is locked when the queued work runs, not at the tap, so one that has
        // gone away in between is skipped.
        onMain(weak, [call, weakCoordinator](BookListPresenterBase&) {
            if (auto coordinator = weakCoordinator.lock())
                call(*coordinator);
        });
    };
}

} // namespace

NavigableBookListPresenter::NavigableBookListPresenter(
    std::shared_ptr<LocalBookRepository> localBookRepository,
    std::shared_ptr<LocalTagRepository> localTagRepository, std::shared_ptr<FeedbackService> feedbackService,
    std::shared_ptr<FilterService> filterService, std::shared_ptr<AppSettingsManager> appSettingsManager,
    std::shared_ptr<Navigating> navigateCoordinator, BookState bookState,
    platform::NotificationCenter& notificationCenter)
    : BookListPresenterBase(std::move(localBookRepository), std::move(localTagRepository),
                            std::move(feedbackService), std::move(filterService),
                            std::move(appSettingsManager), notificationCenter),
      m_navigateCoordinator(std::move(navigateCoordinator)), m_bookState(bookState) {}

// Every state other than library counts as the wishlist here, BookState::none included.
BookListType NavigableBookListPresenter::listType() const {
    return m_bookState == BookState::library ? BookListType::library() : BookListType::wishlist();
}

BookListRequest::Books NavigableBookListPresenter::listBooks() const {
    return m_filterService->filter(m_bookState);
}

// Follows the same split as listType(): library has its own key, and any other state gets the
// wishlist's.
QString NavigableBookListPresenter::noResultMessageKey() const {
    return m_bookState == BookState::library ? QStringLiteral("NotFoundInLibrary")
                                             : QStringLiteral("NotFoundInWishList");
}

QList<EditAction> NavigableBookListPresenter::offeredEditActions() const {
    QList<EditAction> actions;
    // Leaves out the move to the list the books are already in and keeps the order of
    // allEditActions. The Library list, for example, drops moveToLibrary but still offers
    // moveToWishlist; with BookState::none neither is dropped.
    for (EditAction action : allEditActions) {
        if (action == EditAction::moveToWishlist && m_bookState == BookState::wishlist)
            continue;
        if (action == EditAction::moveToLibrary && m_bookState == BookState::library)
            continue;
        actions.append(action);
    }
    return actions;
}

void NavigableBookListPresenter::attach(const std::shared_ptr<SearchableBookListViewProtocol>& view) {
    storeView(view);
    // With no state the view is stored, but no title, books or buttons are set and the welcome
    // sheet is not asked for.
    if (m_bookState == BookState::none)
        return;
    const bool library = m_bookState == BookState::library;
    showLeftTitle(Localized::string(library ? QStringLiteral("Library") : QStringLiteral("Wishlist")));
    setSearchPlaceholder(Localized::string(library ? QStringLiteral("SearchInLibraryPlaceholder")
                                                   : QStringLiteral("SearchInWishListPlaceholder")));
    loadSettingsAndLayout();
    loadFirstPage();
    setUpBarButtons(true);
    if (auto shown = this->view())
        shown->setPlaceholder(
            ListAssets::image(library ? QStringLiteral("book-read") : QStringLiteral("book-stack")),
            Localized::string(QStringLiteral("AddBookPlaceholder")));
    // Until the user has gone through the welcome sheet (the program may end while it shows), each start
    // shows it; the sheet records that it was gone through.
    if (!m_welcomeAsked && Preferences().isFirstLaunch()) {
        // Set before the coordinator is asked and not cleared here, so attaching a view again does
        // not ask a second time, even while the preferences still report a first launch. It is set
        // without a coordinator too.
        m_welcomeAsked = true;
        if (m_navigateCoordinator)
            m_navigateCoordinator->showOnboarding();
    }
}

// Builds a new menu on each call, tied to the coordinator held at that moment. The nullopt given
// to search() opens the online search without a text, unlike additionalActionDidTap(), which
// passes on what the user typed.
std::shared_ptr<platform::Menu> NavigableBookListPresenter::addMenu() {
    auto menu = platform::Menu::group({});
    auto weak = weakSelf();
    menu->append(platform::MenuAction::make(
        Localized::string(QStringLiteral("SearchOnline")), Icons::search(),
        later(
            weak, [](Navigating& coordinator) { coordinator.search(std::nullopt); }, m_navigateCoordinator)));
    // The scanner reads from any camera the machine has, and explains itself on one without.
    menu->append(platform::MenuAction::make(
        Localized::string(QStringLiteral("Scan")), Icons::camera(),
        later(
            weak, [](Navigating& coordinator) { coordinator.scan(); }, m_navigateCoordinator)));
    menu->append(platform::MenuAction::make(
        Localized::string(QStringLiteral("Insert")), Icons::edit(),
        later(
            weak, [](Navigating& coordinator) { coordinator.insert(); }, m_navigateCoordinator)));
    return menu;
}

void NavigableBookListPresenter::addDidTap() {
    // The sheet needs a view to appear on, so without one the tap has no effect. The pointer is
    // held until showAlert() so that the view cannot vanish while the actions are built.
    auto shown = view();
    if (!shown)
        return;
    auto weak = weakSelf();
    using Style = platform::AlertAction::Style;
    std::vector<platform::AlertAction> actions;
    actions.push_back(platform::AlertAction::make(
        Localized::string(QStringLiteral("SearchOnline")), Style::defaultStyle,
        later(
            weak, [](Navigating& coordinator) { coordinator.search(std::nullopt); }, m_navigateCoordinator)));
    actions.push_back(platform::AlertAction::make(
        Localized::string(QStringLiteral("Scan")), Style::defaultStyle,
        later(
            weak, [](Navigating& coordinator) { coordinator.scan(); }, m_navigateCoordinator)));
    actions.push_back(platform::AlertAction::make(
        Localized::string(QStringLiteral("Insert")), Style::defaultStyle,
        later(
            weak, [](Navigating& coordinator) { coordinator.insert(); }, m_navigateCoordinator)));
    // Cancel gets no handler: choosing it calls nothing on the coordinator.
    actions.push_back(
        platform::AlertAction::make(Localized::string(QStringLiteral("Cancel")), Style::cancel));
    shown->showAlert(Localized::string(QStringLiteral("InsertOrSearchTitle")), std::nullopt, actions,
                     platform::AlertStyle::actionSheet);
}

std::vector<KeyAction> NavigableBookListPresenter::keyActions() const {
    return {KeyAction::search, KeyAction::searchOnline, KeyAction::insertNew, KeyAction::sort,
            KeyAction::filter, KeyAction::select,       KeyAction::settings};
}

void NavigableBookListPresenter::didSelect(const Book& book) {
    if (m_navigateCoordinator)
        m_navigateCoordinator->showDetail(book);
}

void NavigableBookListPresenter::additionalActionDidTap() {
    // Carries the text of the local search over to the online one: after a search for "dune" the
    // coordinator gets "dune". The text can be absent or present but empty, so both are tested,
    // and in either case nothing opens.
    const auto& text = currentSearch();
    if (text && !text->isEmpty() && m_navigateCoordinator)
        m_navigateCoordinator->search(text);
}

void NavigableBookListPresenter::searchOnlineCommand() {
    if (m_navigateCoordinator)
        m_navigateCoordinator->search(std::nullopt);
}

void NavigableBookListPresenter::insertCommand() {
    if (m_navigateCoordinator)
        m_navigateCoordinator->insert();
}

void NavigableBookListPresenter::settingsCommand() {
    if (m_navigateCoordinator)
        m_navigateCoordinator->showSettings();
}

void NavigableBookListPresenter::openSort(const QList<Sort>& rules) {
    if (m_navigateCoordinator)
        m_navigateCoordinator->showSort(
            rules, std::static_pointer_cast<SortingCoordinatorDelegate>(shared_from_this()));
}

void NavigableBookListPresenter::openFilter() {
    // The filter now in force goes along with the list type, so the flow knows both the current
    // choice and the list it applies to.
    if (m_navigateCoordinator)
        m_navigateCoordinator->showFilter(
            filter(), listType(), std::static_pointer_cast<FilteringCoordinatorDelegate>(shared_from_this()));
}

void NavigableBookListPresenter::openTagging() {
    // No tag is handed over as selected, and openSeriesAdding() likewise passes no series; the
    // choice comes back through the delegate.
    if (m_navigateCoordinator)
        m_navigateCoordinator->showTagging(
            {}, std::static_pointer_cast<TaggingCoordinatorDelegate>(shared_from_this()));
}

void NavigableBookListPresenter::openSeriesAdding() {
    if (m_navigateCoordinator)
        m_navigateCoordinator->showSeriesAdding(
            std::nullopt, std::static_pointer_cast<SeriesAddingCoordinatorDelegate>(shared_from_this()));
}

} // namespace shelvara

/*
 * Runs a book list whose kind is fixed at construction: that kind picks the title, the books asked
 * of the filter service and the picture for an empty list, and it goes along when the filter flow
 * opens. attach() has to store the view before anything else, because the later steps reach the
 * screen through view(). Taps, closing and the sort, filter, tag and series flows are handed to
 * the list coordinator, and each of these calls does nothing when there is no coordinator.
 */
#include "app/lists/BookListPresenter.h"

#include "app/shell/books/ListAssets.h"
#include "platform/core/Localized.h"

namespace shelvara {

using platform::Localized;

BookListPresenter::BookListPresenter(bool showDismiss,
                                     std::shared_ptr<LocalBookRepository> localBookRepository,
                                     std::shared_ptr<LocalTagRepository> localTagRepository,
                                     std::shared_ptr<FeedbackService> feedbackService,
                                     std::shared_ptr<FilterService> filterService,
                                     std::shared_ptr<AppSettingsManager> appSettingsManager,
                                     BookListType bookListType, std::shared_ptr<Listing> listCoordinator,
                                     platform::NotificationCenter& notificationCenter)
    : BookListPresenterBase(std::move(localBookRepository), std::move(localTagRepository),
                            std::move(feedbackService), std::move(filterService),
                            std::move(appSettingsManager), notificationCenter),
      m_showDismiss(showDismiss), m_bookListType(std::move(bookListType)),
      m_listCoordinator(std::move(listCoordinator)) {}

// A tag or series is titled with its own name exactly as stored, while the other kinds go through
// a localisation key. The read case breaks out to the final return, so there is a result on each
// path, even for a kind the switch does not list.
QString BookListPresenter::title() const {
    switch (m_bookListType.kind()) {
    case BookListType::Kind::tag:
    case BookListType::Kind::series:
        return m_bookListType.name();
    case BookListType::Kind::library:
        return Localized::string(QStringLiteral("Library"));
    case BookListType::Kind::wishlist:
        return Localized::string(QStringLiteral("Wishlist"));
    case BookListType::Kind::toRead:
        return Localized::string(QStringLiteral("to-read"));
    case BookListType::Kind::reading:
        return Localized::string(QStringLiteral("reading"));
    case BookListType::Kind::read:
        break;
    }
    return Localized::string(QStringLiteral("read"));
}

BookListRequest::Books BookListPresenter::listBooks() const {
    return m_filterService->filter(m_bookListType);
}

std::vector<KeyAction> BookListPresenter::keyActions() const {
    return {KeyAction::search, KeyAction::sort, KeyAction::filter, KeyAction::select, KeyAction::settings};
}

void BookListPresenter::attach(const std::shared_ptr<SearchableBookListViewProtocol>& view) {
    storeView(view);
    showLeftTitle(title());
    loadSettingsAndLayout();
    loadFirstPage();
    // The parameter hides the inherited view(), hence the explicit this->. The result is tested at
    // each use because it can be null.
    if (auto shown = this->view())
        shown->showDismissButton(m_showDismiss);
    setSearchPlaceholder(Localized::string(QStringLiteral("Search")));
    setUpBarButtons(false);
    // This default stays for tags, series and the reading statuses; just the library and the
    // wishlist replace it below. The text under the picture is the same for all kinds.
    QString image = QStringLiteral("book-search");
    if (m_bookListType.kind() == BookListType::Kind::library)
        image = QStringLiteral("book-read");
    else if (m_bookListType.kind() == BookListType::Kind::wishlist)
        image = QStringLiteral("book-stack");
    if (auto shown = this->view())
        shown->setPlaceholder(ListAssets::image(image),
                              Localized::string(QStringLiteral("NoBooksInSection")));
}

void BookListPresenter::didSelect(const Book& book) {
    if (m_listCoordinator)
        m_listCoordinator->showDetail(book);
}

void BookListPresenter::dismissDidTap() {
    if (m_listCoordinator)
        m_listCoordinator->dismiss();
}

void BookListPresenter::openSort(const QList<Sort>& rules) {
    // The presenter passes itself as the delegate, so it must already be owned by a shared_ptr
    // when this runs; shared_from_this() fails without such an owner.
    if (m_listCoordinator)
        m_listCoordinator->showSort(rules,
                                    std::static_pointer_cast<SortingCoordinatorDelegate>(shared_from_this()));
}

void BookListPresenter::openFilter() {
    if (m_listCoordinator)
        m_listCoordinator->showFilter(
            filter(), m_bookListType,
            std::static_pointer_cast<FilteringCoordinatorDelegate>(shared_from_this()));
}

void BookListPresenter::openTagging() {
    // The empty list means that no tag is handed over as selected, whatever tags the chosen books
    // carry. openSeriesAdding() does the same with nullopt.
    if (m_listCoordinator)
        m_listCoordinator->showTagging(
            {}, std::static_pointer_cast<TaggingCoordinatorDelegate>(shared_from_this()));
}

void BookListPresenter::openSeriesAdding() {
    if (m_listCoordinator)
        m_listCoordinator->showSeriesAdding(
            std::nullopt, std::static_pointer_cast<SeriesAddingCoordinatorDelegate>(shared_from_this()));
}

} // namespace shelvara

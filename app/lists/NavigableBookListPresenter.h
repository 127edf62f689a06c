#pragma once
// The presenter of the two root lists, the Library and the Wishlist: the shared paging, query and book
// actions, plus the add menu, the no-result panel that offers an online search, the key commands that
// start the main flows and, on the very first launch, the onboarding. Every flow opens through the tab's
// coordinator.

#include "app/lists/Navigating.h"
#include "app/shell/books/BookListPresenterBase.h"
#include "kit/model/BookState.h"

namespace shelvara {

class NavigableBookListPresenter : public BookListPresenterBase {
public:
    NavigableBookListPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                               std::shared_ptr<LocalTagRepository> localTagRepository,
                               std::shared_ptr<FeedbackService> feedbackService,
                               std::shared_ptr<FilterService> filterService,
                               std::shared_ptr<AppSettingsManager> appSettingsManager,
                               std::shared_ptr<Navigating> navigateCoordinator, BookState bookState,
                               platform::NotificationCenter& notificationCenter);

    BookState bookState() const { return m_bookState; }
    BookListType listType() const override;

    std::shared_ptr<platform::Menu> addMenu() override;
    std::vector<KeyAction> keyActions() const override;
    void attach(const std::shared_ptr<SearchableBookListViewProtocol>& view) override;
    void didSelect(const Book& book) override;
    void dismissDidTap() override {}
    void addDidTap() override;
    void additionalActionDidTap() override;
    void searchOnlineCommand() override;
    void insertCommand() override;
    void settingsCommand() override;

protected:
    BookListRequest::Books listBooks() const override;
    bool reportsNoResult() const override { return true; }
    QString noResultMessageKey() const override;
    QList<EditAction> offeredEditActions() const override;
    void openSort(const QList<Sort>& rules) override;
    void openFilter() override;
    void openTagging() override;
    void openSeriesAdding() override;

private:
    std::shared_ptr<Navigating> m_navigateCoordinator;
    BookState m_bookState;
    bool m_welcomeAsked = false;
};

} // namespace shelvara

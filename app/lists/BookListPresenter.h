#pragma once
// The presenter of one list opened from the sidebar or the statistics: the books of a reading status, a
// series, a tag (or the library or wishlist opened this way). The shared paging, query and book actions,
// the list's title and empty state, and a dismiss button when the list was opened as a sheet. Flows open
// through the list's coordinator.

#include "app/lists/Listing.h"
#include "app/shell/books/BookListPresenterBase.h"

namespace shelvara {

class BookListPresenter : public BookListPresenterBase {
public:
    BookListPresenter(bool showDismiss, std::shared_ptr<LocalBookRepository> localBookRepository,
                      std::shared_ptr<LocalTagRepository> localTagRepository,
                      std::shared_ptr<FeedbackService> feedbackService,
                      std::shared_ptr<FilterService> filterService,
                      std::shared_ptr<AppSettingsManager> appSettingsManager, BookListType bookListType,
                      std::shared_ptr<Listing> listCoordinator,
                      platform::NotificationCenter& notificationCenter);

    BookListType listType() const override { return m_bookListType; }
    bool showDismiss() const { return m_showDismiss; }
    // The title of the list: the tag's or series' name, else the list's localised name.
    QString title() const;

    std::shared_ptr<platform::Menu> addMenu() override { return nullptr; }
    std::vector<KeyAction> keyActions() const override;
    void attach(const std::shared_ptr<SearchableBookListViewProtocol>& view) override;
    void didSelect(const Book& book) override;
    void dismissDidTap() override;
    void addDidTap() override {}
    void additionalActionDidTap() override {}
    void searchOnlineCommand() override {}
    void insertCommand() override {}
    void settingsCommand() override {}

protected:
    BookListRequest::Books listBooks() const override;
    void openSort(const QList<Sort>& rules) override;
    void openFilter() override;
    void openTagging() override;
    void openSeriesAdding() override;

private:
    bool m_showDismiss;
    BookListType m_bookListType;
    std::shared_ptr<Listing> m_listCoordinator;
};

} // namespace shelvara

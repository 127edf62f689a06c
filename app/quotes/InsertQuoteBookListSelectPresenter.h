#pragma once
// The logic of the book picker of a quote: every book of the library and the wishlist by title (letter case
// ignored), narrowed by the search text; choosing a book hands it to the quote editor and closes the
// picker. No row shows as chosen and nothing is written. A failed load gives the error feedback and closes
// the picker.
//
// Repository answers arrive on the store's queue; the presenter moves to the main queue before it touches
// anything.

#include "app/quotes/InsertQuoteBookListSelectPresenterDelegate.h"
#include "app/quotes/Quoting.h"
#include "app/shell/controls/SelectableListPresenterProtocol.h"
#include "app/shell/controls/SelectableListViewProtocol.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/FeedbackService.h"
#include "kit/services/FilterService.h"

#include <memory>
#include <optional>

namespace shelvara {

class InsertQuoteBookListSelectPresenter
    : public SelectableListPresenterProtocol,
      public std::enable_shared_from_this<InsertQuoteBookListSelectPresenter> {
public:
    InsertQuoteBookListSelectPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                                       std::shared_ptr<FilterService> filterService,
                                       std::shared_ptr<FeedbackService> feedbackService,
                                       std::weak_ptr<Quoting> coordinator,
                                       std::weak_ptr<InsertQuoteBookListSelectPresenterDelegate> delegate);

    const std::optional<QString>& currentSearch() const { return m_search; }

    // SelectableListPresenterProtocol
    std::optional<std::vector<KeyAction>> keyActions() const override;
    void attach(const std::shared_ptr<SelectableListViewProtocol>& view) override;
    void detachView() override;
    void viewWillDisappear() override {}
    void search(const QString& text) override;
    void cancelSearch() override;
    void didSelect(const SelectableItem& item) override;
    void done() override {}
    void dismiss() override;
    bool isSelected(const SelectableItem&) const override { return false; }

private:
    void fetchBooks();
    void didFetchBooks(QList<Book> books);

    std::weak_ptr<SelectableListViewProtocol> m_view;
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<FilterService> m_filterService;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<Quoting> m_coordinator;
    std::optional<QString> m_search;
    std::weak_ptr<InsertQuoteBookListSelectPresenterDelegate> m_delegate;
};

} // namespace shelvara

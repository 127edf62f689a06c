#pragma once
// The logic of the filter screen of one book list: the filter in force when the screen opened and the one
// being edited; five rows with the number of values chosen per field; a live count of the list's books
// that the edited filter lets through; the choice list of a field, offered the values that occur in the
// list's books; and the three ends of the flow: apply, reset to no filter, close without change.
//
// The list's books are read once, when the presenter is made, and kept as one immutable list replaced on
// the main queue; the values on offer are collected from a copy of it off the main queue. Only the count
// of the latest edit is shown: every count starts a new generation and older answers are dropped.

#include "app/search/FilterPresenterDelegate.h"
#include "app/search/FilterPresenterProtocol.h"
#include "app/search/FilterSection.h"
#include "app/search/FilterViewProtocol.h"
#include "app/search/Filtering.h"
#include "kit/model/BookListType.h"
#include "kit/persistence/BookLite.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/FeedbackService.h"
#include "kit/services/FilterService.h"

#include <memory>

namespace shelvara {

class FilterPresenter : public FilterPresenterProtocol,
                        public TagListFilterPresenterDelegate,
                        public CategoryListFilterPresenterDelegate,
                        public AuthorListFilterPresenterDelegate,
                        public SeriesListFilterPresenterDelegate,
                        public ReadStatusFilterPresenterDelegate,
                        public std::enable_shared_from_this<FilterPresenter> {
public:
    // Makes the presenter and starts reading the list's books. The flow is held weakly.
    static std::shared_ptr<FilterPresenter> make(std::shared_ptr<LocalBookRepository> localBookRepository,
                                                 std::shared_ptr<FeedbackService> feedbackService,
                                                 std::shared_ptr<FilterService> filterService,
                                                 std::weak_ptr<Filtering> filteringCoordinator,
                                                 BookListType bookListType, Filter selectedFilter);

    std::weak_ptr<FilterPresenterDelegate> delegate;

    const Filter& selectedFilter() const { return m_selectedFilter; }
    const Filter& newFilter() const { return m_newFilter; }
    const QList<BookLite>& allBooks() const { return m_allBooks; }
    bool isLoaded() const { return m_loaded; }

    // The five rows for a filter: tags, categories, authors and series, then the reading status.
    static QList<IconCellItem> bookFieldRows(const Filter& filter);
    static QList<IconCellItem> personalFieldRows(const Filter& filter);
    // The values on offer in the books, each once (first occurrence, in book order): tags by identifier,
    // categories by name, authors by name and surname, series by identifier and name.
    static QList<Tag> offeredTags(const QList<BookLite>& books);
    static QList<Category> offeredCategories(const QList<BookLite>& books);
    static QList<Author> offeredAuthors(const QList<BookLite>& books);
    static QList<Series> offeredSeries(const QList<BookLite>& books);

    // Refreshes rows, buttons and the count line.
    void updateView();

    // FilterPresenterProtocol
    void attach(const std::shared_ptr<FilterViewProtocol>& view) override;
    void detachView() override { m_view.reset(); }
    void didSelect(const IconCellItem& item) override;
    void apply() override;
    void reset() override;
    void dismiss() override;

    // The choice lists hand their choice back.
    void didSelectTags(const QList<Tag>& tags) override;
    void didSelectCategories(const QList<Category>& categories) override;
    void didSelectAuthors(const QList<Author>& authors) override;
    void didSelectSeriesList(const QList<Series>& seriesList) override;
    void didSelectReadStatus(ReadFilter readStatus) override;

private:
    FilterPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                    std::shared_ptr<FeedbackService> feedbackService,
                    std::shared_ptr<FilterService> filterService,
                    std::weak_ptr<Filtering> filteringCoordinator, BookListType bookListType,
                    Filter selectedFilter);
    void load();
    void count();

    std::weak_ptr<FilterViewProtocol> m_view;
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<FilterService> m_filterService;
    std::shared_ptr<Filtering> m_filteringCoordinator;
    BookListType m_bookListType;
    Filter m_selectedFilter;
    Filter m_newFilter;
    QList<BookLite> m_allBooks;
    bool m_loaded = false;
    quint64 m_countGeneration = 0;
};

} // namespace shelvara

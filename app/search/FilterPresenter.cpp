/*
 * Edits a copy of a list's filter and passes it on when it is applied. make() starts one read of
 * the list's books; a tapped row collects values from them on a background queue and opens the
 * choice list on the main queue. The choice lists answer through the callbacks that each replace
 * one field of m_newFilter and then call updateView(), which redraws the rows, sets the buttons
 * and asks for a new count or clears the line. Answers from the repository return through onMain
 * with a weak reference, so members change on the main queue.
 */
#include "app/search/FilterPresenter.h"

#include "app/search/WeakFiltering.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QSet>
#include <algorithm>

namespace shelvara {

namespace {

using platform::DispatchQueue;
using platform::Localized;

// The action stored in the row is what didSelect later reads to decide which choice list to open.
IconCellItem row(const char* titleKey, const QIcon& icon, IconCellAction action, int count) {
    IconCellItem item;
    item.icon = icon;
    item.title = Localized::string(QLatin1String(titleKey));
    item.action = action;
    item.accessory = IconCellAccessory::detail;
    item.count = count;
    return item;
}

} // namespace

// Members are initialised in the order the header declares them, so m_selectedFilter is copied
// before m_newFilter takes the parameter by move. With the two declarations swapped,
// m_selectedFilter would be copied from a moved-from filter.
FilterPresenter::FilterPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                                 std::shared_ptr<FeedbackService> feedbackService,
                                 std::shared_ptr<FilterService> filterService,
                                 std::weak_ptr<Filtering> filteringCoordinator, BookListType bookListType,
                                 Filter selectedFilter)
    : m_localBookRepository(std::move(localBookRepository)), m_feedbackService(std::move(feedbackService)),
      m_filterService(std::move(filterService)),
      m_filteringCoordinator(std::make_shared<WeakFiltering>(std::move(filteringCoordinator))),
      m_bookListType(std::move(bookListType)), m_selectedFilter(selectedFilter),
      m_newFilter(std::move(selectedFilter)) {}

std::shared_ptr<FilterPresenter> FilterPresenter::make(
    std::shared_ptr<LocalBookRepository> localBookRepository,
    std::shared_ptr<FeedbackService> feedbackService, std::shared_ptr<FilterService> filterService,
    std::weak_ptr<Filtering> filteringCoordinator, BookListType bookListType, Filter selectedFilter) {
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    std::shared_ptr<FilterPresenter> presenter(new FilterPresenter(
        std::move(localBookRepository), std::move(feedbackService), std::move(filterService),
        std::move(filteringCoordinator), std::move(bookListType), std::move(selectedFilter)));
    // Must follow the creation of the shared pointer: load() calls weak_from_this(), which is
    // still empty inside the constructor.
    presenter->load();
    return presenter;
}

// Loading and counting
// ---------------------------------------------------------------------------------------

void FilterPresenter::load() {
    // Held weakly so that a slow read does not keep the presenter of a closed screen alive.
    std::weak_ptr<FilterPresenter> weak = weak_from_this();
    m_localBookRepository->fetchLite(BookListRequest(m_filterService->filter(m_bookListType)),
                                     [weak](platform::Result<QList<BookLite>> result) {
                                         if (!result) {
                                             // A failed read ends the flow: the error goes to the
                                             // feedback service, if there is one, and the
                                             // coordinator dismisses the flow. m_loaded stays
                                             // false.
                                             onMain(weak, [error = result.error()](FilterPresenter& self) {
                                                 if (self.m_feedbackService)
                                                     self.m_feedbackService->feedback(platform::fail(error));
                                                 self.m_filteringCoordinator->dismiss();
                                             });
                                             return;
                                         }
                                         // Replaced whole, on the main queue, where every reader takes its
                                         // copy.
                                         onMain(weak, [books = std::move(*result)](FilterPresenter& self) {
                                             self.m_allBooks = books;
                                             self.m_loaded = true;
                                         });
                                     });
}

void FilterPresenter::count() {
    // Say two quick edits start generations 4 and 5. The answer to 4 finds m_countGeneration at 5
    // and is dropped, whether it arrives before or after the answer to 5.
    const quint64 generation = ++m_countGeneration;
    // The store counts the books of the list that the filter lets through.
    auto self = shared_from_this(); // kept until the store answered
    // The filter of the list type is narrowed by the edited one, so a book must pass both to be
    // counted.
    m_localBookRepository->count(
        BookListRequest(m_filterService->filter(m_bookListType))
            .narrowed(m_filterService->filter(std::optional<Filter>(m_newFilter), std::nullopt)),
        [self, generation](platform::Result<int> result) {
            const std::optional<int> number = result ? std::optional<int>(*result) : std::nullopt;
            onMain(std::weak_ptr<FilterPresenter>(self), [generation, number](FilterPresenter& presenter) {
                if (generation != presenter.m_countGeneration)
                    return; // a later edit asked again
                auto view = presenter.m_view.lock();
                if (!view)
                    return;
                // A failed count clears the line, so that the number of an earlier edit does not
                // stay next to the new rows.
                if (!number) {
                    view->setInfo(QString());
                    return;
                }
                view->setInfo(Localized::string(QStringLiteral("Filter")) + QStringLiteral(": ") +
                              Localized::format(QStringLiteral("NumberOfBooks"), {QString::number(*number)}));
            });
        });
}

// The screen ------------------------------------------------------------------------------------------------

QList<IconCellItem> FilterPresenter::bookFieldRows(const Filter& filter) {
    return {row("Tags", Icons::tag(), IconCellAction::selectTags, int(filter.tagList.size())),
            row("Categories", Icons::categories(), IconCellAction::selectCategory,
                int(filter.categoryList.size())),
            row("Authors", Icons::authors(), IconCellAction::selectAuthors, int(filter.authorList.size())),
            row("Series", Icons::series(), IconCellAction::selectSeries, int(filter.seriesList.size()))};
}

QList<IconCellItem> FilterPresenter::personalFieldRows(const Filter& filter) {
    // The reading status is a single value, not a list: ReadFilter::all restricts nothing and
    // counts as 0, every other status as 1.
    return {row("ReadingStatusTitle", Icons::library(), IconCellAction::selectReadStatus,
                filter.readStatus == ReadFilter::all ? 0 : 1)};
}

// Fills the new screen at once from the current edit, without waiting for the books to be read.
void FilterPresenter::attach(const std::shared_ptr<FilterViewProtocol>& view) {
    m_view = view;
    updateView();
}

// Also runs without a view: the rows and buttons are then skipped, but the count generation still
// moves on.
void FilterPresenter::updateView() {
    auto view = m_view.lock();
    if (view)
        view->show(bookFieldRows(m_newFilter), personalFieldRows(m_newFilter));
    // The count is skipped only if nothing was edited and the opening filter was empty. A screen
    // opened with one tag chosen is unchanged too, yet it still counts, since that tag already
    // narrows the list.
    const bool unchanged = m_selectedFilter == m_newFilter;
    if (unchanged && !m_selectedFilter.isFilterApplied()) {
        ++m_countGeneration; // a count still on its way is out of date
        if (view)
            view->setInfo(QString());
    } else {
        count();
    }
    if (view) {
        // Both buttons depend only on the difference from the opening filter, so undoing an edit
        // by hand switches them back.
        view->setSaveEnabled(!unchanged);
        view->setResetVisible(!unchanged);
    }
}

// Choice lists ----------------------------------------------------------------------------------------------

QList<Tag> FilterPresenter::offeredTags(const QList<BookLite>& books) {
    QList<Tag> offered;
    // The set answers whether an identifier was met before, while the list keeps the order. Two
    // tags with the same name but different identifiers are both offered.
    QSet<QString> seen;
    for (const BookLite& book : books)
        for (const Tag& tag : book.tagList())
            if (!seen.contains(tag.id())) {
                seen.insert(tag.id());
                offered.append(tag);
            }
    return offered;
}

QList<Category> FilterPresenter::offeredCategories(const QList<BookLite>& books) {
    QList<Category> offered;
    QSet<QString> seen;
    for (const BookLite& book : books)
        for (const Category& category : book.categoryList())
            if (!seen.contains(category.name())) {
                seen.insert(category.name());
                offered.append(category);
            }
    return offered;
}

QList<Author> FilterPresenter::offeredAuthors(const QList<BookLite>& books) {
    QList<Author> offered;
    // An absent part and an empty one are told apart; two absent parts are the same.
    const auto part = [](const std::optional<QString>& text) {
        return text ? QString(QLatin1Char('+')).append(*text) : QStringLiteral("-");
    };
    QSet<QString> seen;
    for (const BookLite& book : books)
        for (const Author& author : book.authorList()) {
            // The zero character marks where the name ends. Without it, name 'a+b' with surname
            // 'c' and name 'a' with surname 'b+c' would both give '+a+b+c', and the second author
            // would be lost.
            const QString key = part(author.name()) + QChar(0) + part(author.surname());
            if (!seen.contains(key)) {
                seen.insert(key);
                offered.append(author);
            }
        }
    return offered;
}

QList<Series> FilterPresenter::offeredSeries(const QList<BookLite>& books) {
    QList<Series> offered;
    // Books without a series add nothing. Duplicates are found by comparing with every series
    // collected so far, so the work grows with the number of different series.
    for (const BookLite& book : books)
        if (book.series() && !offered.contains(*book.series()))
            offered.append(*book.series());
    return offered;
}

void FilterPresenter::didSelect(const IconCellItem& item) {
    auto coordinator = m_filteringCoordinator;
    if (!coordinator)
        return;
    // The statuses are a fixed set and do not come from the books, so this list opens directly,
    // with no trip through the background queue.
    if (item.action == IconCellAction::selectReadStatus) {
        coordinator->showReadStatusFilter(QList<ReadFilter>(allReadFilters.begin(), allReadFilters.end()),
                                          m_newFilter.readStatus, shared_from_this());
        return;
    }
    const IconCellAction action = item.action;
    // Lets only the four book fields through, which is why the default branch of the switch below
    // can stand for series.
    if (action != IconCellAction::selectTags && action != IconCellAction::selectCategory &&
        action != IconCellAction::selectAuthors && action != IconCellAction::selectSeries)
        return;
    // The list of books is never changed, only replaced on this queue: the copy is a consistent snapshot.
    const QList<BookLite> books = m_allBooks;
    std::weak_ptr<FilterPresenter> weak = weak_from_this();
    // Walking all books may take a while, so it happens off the main queue. The block works on its
    // own copy of the list and on static functions, and reads no member here.
    DispatchQueue::global(platform::QualityOfService::userInteractive).async([weak, books, action] {
        // Merely saves the work if the presenter is already gone; it may still go later, which the
        // weak reference given to onMain covers.
        if (weak.expired())
            return;
        switch (action) {
        case IconCellAction::selectTags:
            // The capture is evaluated here, on the background queue; only the body runs on the
            // main queue. The ticked values are therefore read from m_newFilter at the moment the
            // list opens. The other three branches work the same way.
            onMain(weak, [tags = offeredTags(books)](FilterPresenter& self) {
                self.m_filteringCoordinator->showTagFilter(tags, self.m_newFilter.tagList,
                                                           self.shared_from_this());
            });
            break;
        case IconCellAction::selectCategory:
            onMain(weak, [categories = offeredCategories(books)](FilterPresenter& self) {
                self.m_filteringCoordinator->showCategoryFilter(categories, self.m_newFilter.categoryList,
                                                                self.shared_from_this());
            });
            break;
        case IconCellAction::selectAuthors:
            onMain(weak, [authors = offeredAuthors(books)](FilterPresenter& self) {
                self.m_filteringCoordinator->showAuthorFilter(authors, self.m_newFilter.authorList,
                                                              self.shared_from_this());
            });
            break;
        default:
            onMain(weak, [series = offeredSeries(books)](FilterPresenter& self) {
                self.m_filteringCoordinator->showSeriesFilter(series, self.m_newFilter.seriesList,
                                                              self.shared_from_this());
            });
            break;
        }
    });
}

void FilterPresenter::didSelectTags(const QList<Tag>& tags) {
    // Replaces the field and does not merge: an empty list clears it, and the same choice handed
    // over twice leaves the filter as it was.
    m_newFilter.tagList = tags;
    updateView();
}

void FilterPresenter::didSelectCategories(const QList<Category>& categories) {
    m_newFilter.categoryList = categories;
    updateView();
}

void FilterPresenter::didSelectAuthors(const QList<Author>& authors) {
    m_newFilter.authorList = authors;
    updateView();
}

void FilterPresenter::didSelectSeriesList(const QList<Series>& seriesList) {
    m_newFilter.seriesList = seriesList;
    updateView();
}

void FilterPresenter::didSelectReadStatus(ReadFilter readStatus) {
    // Choosing ReadFilter::all brings the row's count back to 0.
    m_newFilter.readStatus = readStatus;
    updateView();
}

// Ending
// -----------------------------------------------------------------------------------------------------

void FilterPresenter::apply() {
    // Only tells the delegate, which is held weakly; if it is gone, nothing happens. Closing the
    // flow is not done here.
    if (auto target = delegate.lock())
        target->didApply(m_newFilter);
}

void FilterPresenter::reset() {
    if (auto target = delegate.lock())
        target->didApply(Filter());
}

void FilterPresenter::dismiss() {
    // The delegate hears nothing, so the edits are dropped.
    m_filteringCoordinator->dismiss();
}

} // namespace shelvara

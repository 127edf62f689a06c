#pragma once
// Shared ground of the list tests: a real library in a fresh group container (books written as records),
// a book repository that records the list fetches and can hold their answers back, and stand-ins for the
// screen, the coordinators and the feedback service that record what the presenters ask of them.

#include "app/lists/BookListPresenter.h"
#include "app/lists/Listing.h"
#include "app/lists/NavigableBookListPresenter.h"
#include "app/lists/Navigating.h"
#include "app/shell/books/SearchableBookListViewProtocol.h"
#include "app/shell/startup/LocalAppSettingsManager.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/services/HapticFeedbackService.h"
#include "platform/core/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace liststest {

using namespace shelvara;

// One stored book as the tests describe it.
struct StoredBook {
    StoredBook() = default;
    StoredBook(QString id, QString title, BookState state = BookState::library,
               ReadStatus readStatus = ReadStatus::toRead, QStringList tagIds = {},
               std::optional<QString> seriesId = std::nullopt,
               std::optional<QString> personalComment = std::nullopt)
        : id(std::move(id)), title(std::move(title)), state(state), readStatus(readStatus),
          tagIds(std::move(tagIds)), seriesId(std::move(seriesId)),
          personalComment(std::move(personalComment)) {}

    QString id;
    QString title;
    BookState state = BookState::library;
    ReadStatus readStatus = ReadStatus::toRead;
    QStringList tagIds;
    std::optional<QString> seriesId;
    std::optional<QString> personalComment;
};

// Forwards to the real repository; records every list fetch (limit and skip) and, while holding, keeps the
// answers of list fetches back until released.
class RecordingBookRepository : public LocalBookRepository {
public:
    struct Fetch {
        std::optional<int> limit;
        std::optional<int> skip;
    };

    explicit RecordingBookRepository(std::shared_ptr<LocalBookRepository> inner)
        : m_inner(std::move(inner)) {}

    std::vector<Fetch> fetches() const;
    int updateCalls() const { return m_updates; }
    // Keep the answers of list fetches (those with a limit) back.
    void hold(bool holding) { m_holding = holding; }
    // Waits until that many answers are held, then delivers the one at the index (in request order).
    bool release(int index);
    int heldCount() const;

    void fetch(BookListRequest request, Completion<QList<Book>> completion) override;
    void fetchLite(BookListRequest request, Completion<QList<BookLite>> completion) override {
        m_inner->fetchLite(std::move(request), std::move(completion));
    }
    void add(BookState to, const Book& book, Completion<bool> completion) override {
        ++m_updates;
        m_inner->add(to, book, std::move(completion));
    }
    void insert(const Book& book, bool save, Completion<bool> completion) override {
        m_inner->insert(book, save, std::move(completion));
    }
    void insert(const QList<Book>& books, Completion<ImportResponse> completion) override {
        m_inner->insert(books, std::move(completion));
    }
    void update(const Book& book, Completion<bool> completion) override {
        ++m_updates;
        m_inner->update(book, std::move(completion));
    }
    void update(const QList<Book>& books, Completion<bool> completion) override {
        ++m_updates;
        m_inner->update(books, std::move(completion));
    }
    void remove(const Book& book, Completion<bool> completion) override {
        ++m_updates;
        m_inner->remove(book, std::move(completion));
    }
    void removeAll(Completion<bool> completion) override { m_inner->removeAll(std::move(completion)); }
    void recordPage(BookListRequest request, PageReading reading, BookChange change,
                    Completion<RecordedPage> completion) override {
        ++m_updates;
        m_inner->recordPage(std::move(request), std::move(reading), std::move(change), std::move(completion));
    }
    void set(const Book& book, ReadStatus readStatus, Completion<Book> completion) override {
        m_inner->set(book, readStatus, std::move(completion));
    }
    void set(const Book& book, std::optional<Progress> oldProgress, std::optional<Progress> newProgress,
             ReadStatus readStatus,
             Completion<std::pair<Book, std::optional<Progress>>> completion) override {
        m_inner->set(book, std::move(oldProgress), std::move(newProgress), readStatus, std::move(completion));
    }

    // Makes every list fetch fail from now on.
    void failFetches(bool fail) { m_fail = fail; }

private:
    std::shared_ptr<LocalBookRepository> m_inner;
    mutable std::mutex m_mutex;
    std::vector<Fetch> m_fetches;
    std::vector<std::function<void()>> m_held;
    std::vector<bool> m_delivered;
    bool m_holding = false;
    bool m_fail = false;
    int m_updates = 0;
};

// A real library in its own group container.
struct ListsStore {
    QString folder;
    std::shared_ptr<DataPersistorService> service;
    std::shared_ptr<CoreDataTagRepository> tags;
    std::shared_ptr<CoreDataBookRepository> books;
    std::shared_ptr<RecordingBookRepository> recording;
    // The book repository hears of saves and announces them on the process's default centre.

    static ListsStore open();
    // A store in that group container, as another program has it.
    static ListsStore openAt(const QString& folder);
    ListsStore sibling() const { return openAt(folder); }
    // Writes tags (id, name), series (id, name) and books as records, and saves.
    void write(const std::vector<std::pair<QString, QString>>& tagList,
               const std::vector<std::pair<QString, QString>>& seriesList,
               const std::vector<StoredBook>& bookList) const;
    // count library books "B000".., titled "Book 000".., in that order by title.
    void writeLibrary(int count, BookState state = BookState::library) const;
    // Deletes the books with these identifiers, and saves.
    void remove(const QStringList& ids) const;
    // The stored book with the identifier, read through the repository.
    std::optional<Book> stored(const QString& id) const;
};

// The screen stand-in: records what the presenter shows.
class FakeBookListView : public SearchableBookListViewProtocol {
public:
    struct Reload {
        QList<Book> books;
        bool showPlaceholderIfEmpty;
    };
    struct AdditionalAction {
        bool hidden;
        std::optional<QString> message;
        std::optional<QString> buttonTitle;
    };

    bool visible = true;
    std::vector<Reload> reloads;
    std::vector<QList<Book>> appends;
    std::vector<QList<Book>> pagesSinceReload;
    std::vector<AdditionalAction> additionalActions;
    std::optional<QImage> placeholderImage;
    std::optional<QString> placeholderMessage;
    int showLoadingCalls = 0;
    int hideLoadingCalls = 0;
    int layoutUpdates = 0;
    int selectionModeUpdates = 0;
    int actionButtonShows = 0;
    std::vector<QString> shownButtons;
    std::optional<bool> dismissShown;
    std::vector<platform::AlertAction> alertActions;
    std::optional<QString> alertTitle;
    BookCell type = BookCell::standard;
    QList<Tag> tags;
    QList<Book> selection;
    bool selecting = false;
    std::optional<QString> placeholder;
    std::optional<QString> leftTitle;
    bool tornDown = false;
    // What the list was told, in turn, of books after those shown, and how often to let go of its end.
    std::vector<bool> moreBooksComing;
    int endStops = 0;

    // All books shown, as the screen would have them.
    QList<Book> shown() const;
    QStringList shownIds() const;

    bool isVisible() const override { return visible; }
    void tearDown() override { tornDown = true; }
    void showLoading(std::function<void()> completion = {}) override {
        ++showLoadingCalls;
        if (completion)
            completion();
    }
    void hideLoading(std::function<void()> completion = {}) override {
        ++hideLoadingCalls;
        if (completion)
            completion();
    }
    void showAlert(const std::optional<QString>& title, const std::optional<QString>&,
                   const std::vector<platform::AlertAction>& actions, platform::AlertStyle) override {
        alertTitle = title;
        alertActions = actions;
    }
    BookCell bookType() const override { return type; }
    void setBookType(BookCell value) override { type = value; }
    QList<Tag> topTags() const override { return tags; }
    void setTopTags(const QList<Tag>& value) override { tags = value; }
    QList<Book> selectedBooks() const override { return selection; }
    void setSelectedBooks(const QList<Book>& books) override { selection = books; }
    bool isSelectionEnabled() const override { return selecting; }
    void setSelectionEnabled(bool enabled) override { selecting = enabled; }
    std::optional<QString> searchBarPlaceholder() const override { return placeholder; }
    void setSearchBarPlaceholder(const std::optional<QString>& value) override { placeholder = value; }
    void showLeftTitle(const QString& title) override { leftTitle = title; }
    void focusSearch() override {}
    void setSearchText(const std::optional<QString>&) override {}
    void reloadBooks(const QList<Book>& books, bool, bool showPlaceholderIfEmpty, bool, bool, bool,
                     bool) override {
        reloads.push_back({books, showPlaceholderIfEmpty});
        pagesSinceReload.clear();
    }
    void appendBooks(const QList<Book>& books) override {
        appends.push_back(books);
        pagesSinceReload.push_back(books);
    }
    void setMoreBooksComing(bool coming) override { moreBooksComing.push_back(coming); }
    void stopFollowingEnd() override { ++endStops; }
    void updateLayout() override { ++layoutUpdates; }
    void updateSelectionMode() override { ++selectionModeUpdates; }
    void setPlaceholder(const std::optional<QImage>& image, const std::optional<QString>& message) override {
        placeholderImage = image;
        placeholderMessage = message;
    }
    void setAdditionalAction(bool hidden, const std::optional<QString>& message,
                             const std::optional<QString>& title, const std::optional<QImage>&) override {
        additionalActions.push_back({hidden, message, title});
    }
    void showDismissButton(bool show) override { dismissShown = show; }
    void showAddButton(bool show) override { record(QStringLiteral("add"), show); }
    void showSortButton(bool show) override { record(QStringLiteral("sort"), show); }
    void showFilterButton(bool show, bool applied) override {
        record(applied ? QStringLiteral("filter*") : QStringLiteral("filter"), show);
    }
    void showResetFilterButton(bool show) override { record(QStringLiteral("reset"), show); }
    void showEditButton(bool show) override { record(QStringLiteral("edit"), show); }
    void showActionButton(bool show) override {
        actionButtonShows += show ? 1 : 0;
        record(QStringLiteral("action"), show);
    }
    void showAdvancedSearchButton(bool show) override { record(QStringLiteral("advanced"), show); }

private:
    void record(const QString& name, bool show) { shownButtons.push_back((show ? u"+"_qs : u"-"_qs) + name); }
};

// The coordinators' stand-in for both roles: records each flow asked for.
class FakeCoordinator : public Navigating, public Listing {
public:
    QStringList calls;
    std::optional<QString> searchText;
    QList<Sort> sortGiven;
    std::optional<Book> detail;
    std::weak_ptr<SortingCoordinatorDelegate> sortDelegate;
    std::weak_ptr<TaggingCoordinatorDelegate> taggingDelegate;
    std::weak_ptr<SeriesAddingCoordinatorDelegate> seriesDelegate;
    std::weak_ptr<FilteringCoordinatorDelegate> filterDelegate;

    void search(const std::optional<QString>& text) override {
        calls << u"search"_qs;
        searchText = text;
    }
    void scan() override { calls << u"scan"_qs; }
    void insert() override { calls << u"insert"_qs; }
    void showDetail(const Book& book) override {
        calls << u"detail"_qs;
        detail = book;
    }
    void showOnboarding() override { calls << u"onboarding"_qs; }
    void showTagging(const QList<Tag>&,
                     const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override {
        calls << u"tagging"_qs;
        taggingDelegate = delegate;
    }
    void showSeriesAdding(const std::optional<Series>&,
                          const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override {
        calls << u"series"_qs;
        seriesDelegate = delegate;
    }
    void showSettings() override { calls << u"settings"_qs; }
    void showSort(const QList<Sort>& sort,
                  const std::shared_ptr<SortingCoordinatorDelegate>& delegate) override {
        calls << u"sort"_qs;
        sortGiven = sort;
        sortDelegate = delegate;
    }
    void showFilter(const Filter&, const BookListType&,
                    const std::shared_ptr<FilteringCoordinatorDelegate>& delegate) override {
        calls << u"filter"_qs;
        filterDelegate = delegate;
    }
    void dismiss() override { calls << u"dismiss"_qs; }
};

// Everything a presenter test needs: the store, the settings in a private preference file, the feedback
// service with its notices, the coordinator and a screen stand-in.
struct PresenterFixture {
    ListsStore store = ListsStore::open();
    std::shared_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<LocalAppSettingsManager> settings;
    QStringList notices;
    std::shared_ptr<HapticFeedbackService> feedback;
    std::shared_ptr<FakeCoordinator> coordinator = std::make_shared<FakeCoordinator>();
    std::shared_ptr<FakeBookListView> view = std::make_shared<FakeBookListView>();
    // Where the presenters listen for the change notification (posted by hand, or by the store when shared).
    platform::NotificationCenter center;

    PresenterFixture();
    std::shared_ptr<NavigableBookListPresenter> navigable(BookState state = BookState::library);
    std::shared_ptr<BookListPresenter> list(const BookListType& type, bool showDismiss = false);
    // Waits until the screen stand-in got that many reloads (and the main queue is drained).
    bool waitForReloads(std::size_t count);
    bool waitForAppends(std::size_t count);
    bool waitForFetches(std::size_t count);
    bool waitForFeedback(int count);
    void postBooksDidUpdate();
};

} // namespace liststest

#include "ListsFixture.h"

#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/NotificationCenterName.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <map>

namespace liststest {

// Recording repository
// -----------------------------------------------------------------------------------------

std::vector<RecordingBookRepository::Fetch> RecordingBookRepository::fetches() const {
    // A copy is returned under the lock, because fetches may be added from other threads while a
    // test looks at the list.
    std::lock_guard lock(m_mutex);
    return m_fetches;
}

int RecordingBookRepository::heldCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_held.size());
}

// Answers can be released in any order, which lets a test deliver a later page before an earlier
// one. The call waits for the fetch to arrive, so index 0 needs one held fetch. It returns false
// when the wait runs out or the answer was released before. True means released, not yet
// delivered: the inner repository may still be working.
bool RecordingBookRepository::release(int index) {
    if (!testsupport::waitUntil([&] { return heldCount() > index; }))
        return false;
    std::function<void()> deliver;
    {
        std::lock_guard lock(m_mutex);
        if (m_delivered[size_t(index)])
            return false;
        m_delivered[size_t(index)] = true;
        deliver = m_held[size_t(index)];
    }
    // The call is made outside the lock because the completion may start another fetch, which
    // takes the same lock.
    deliver();
    return true;
}

void RecordingBookRepository::fetch(BookListRequest request, Completion<QList<Book>> completion) {
    // Only requests with a limit count as fetches of a list page. Others pass straight to the
    // inner repository, and are neither recorded, failed nor held.
    const bool listFetch = request.limit.has_value();
    if (listFetch) {
        std::lock_guard lock(m_mutex);
        m_fetches.push_back({request.limit, request.offset});
    }
    if (listFetch && m_fail) {
        // The failure is delivered inside the call and the inner repository isn't asked. The fetch
        // has already been recorded, so waiting for fetches works for failing ones too.
        completion(platform::fail(platform::Error::generic(QStringLiteral("the store is gone"))));
        return;
    }
    if (!listFetch || !m_holding) {
        m_inner->fetch(std::move(request), std::move(completion));
        return;
    }
    // Keep the answer until the test releases it.
    struct Slot {
        // A slot joins two events that can come in either order, possibly on different threads:
        // the inner repository's answer and the test's release.
        std::mutex mutex;
        std::optional<platform::Result<QList<Book>>> result;
        bool released = false;
        Completion<QList<Book>> completion;
        // Called after each of the two events. The first call finds the other half missing and
        // returns; the second takes the answer and delivers it.
        void tryDeliver() {
            std::optional<platform::Result<QList<Book>>> answer;
            {
                std::lock_guard lock(mutex);
                if (!released || !result || !completion)
                    return;
                answer = std::move(result);
                // Moving out of an optional leaves it holding a value, so it is emptied by hand. A
                // later call then finds no answer and can't deliver twice.
                result.reset();
            }
            // The completion runs after the lock is gone, so code it starts can't block on this
            // slot.
            auto done = std::move(completion);
            done(std::move(*answer));
        }
    };
    // Both lambdas below share ownership, so the slot outlives this call until the answer and the
    // release are done with it.
    auto slot = std::make_shared<Slot>();
    slot->completion = std::move(completion);
    {
        std::lock_guard lock(m_mutex);
        // The slot is queued before the inner fetch starts, so held answers are numbered in the
        // order of the fetches. The delivered flag is added under the same lock to keep both lists
        // at the same length.
        m_held.push_back([slot] {
            {
                // The inner block ends the lock before tryDeliver takes the same mutex, which
                // isn't recursive; holding it would deadlock.
                std::lock_guard slotLock(slot->mutex);
                slot->released = true;
            }
            slot->tryDeliver();
        });
        m_delivered.push_back(false);
    }
    m_inner->fetch(std::move(request), [slot](platform::Result<QList<Book>> result) {
        {
            std::lock_guard lock(slot->mutex);
            slot->result = std::move(result);
        }
        slot->tryDeliver();
    });
}

// Store
// ---------------------------------------------------------------------------------------------------------

ListsStore ListsStore::openAt(const QString& folder) {
    // Set before the service is created below. The variable belongs to the whole process, so
    // opening another store changes it for everything that reads it later.
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    ListsStore store;
    store.folder = folder;
    store.service = std::make_shared<DataPersistorService>();
    store.tags = std::make_shared<CoreDataTagRepository>(store.service);
    // The book repository shares the tag repository with the tests and is given the default
    // notification center.
    store.books = CoreDataBookRepository::create(store.service, store.tags,
                                                 std::make_shared<CoreDataSeriesRepository>(store.service),
                                                 std::make_shared<CoreDataContactRepository>(store.service),
                                                 std::make_shared<CoreDataAuthorRepository>(store.service),
                                                 std::make_shared<CoreDataCategoryRepository>(store.service),
                                                 std::make_shared<CoreDataProgressRepository>(store.service),
                                                 nullptr, platform::NotificationCenter::defaultCenter());
    store.recording = std::make_shared<RecordingBookRepository>(store.books);
    return store;
}

ListsStore ListsStore::open() {
    // A new temporary folder for each store keeps tests from seeing each other's books.
    return openAt(testsupport::makeTempDir() + QStringLiteral("/group"));
}

void ListsStore::write(const std::vector<std::pair<QString, QString>>& tagList,
                       const std::vector<std::pair<QString, QString>>& seriesList,
                       const std::vector<StoredBook>& bookList) const {
    // The block runs to its end before write returns, so the records are saved by then and
    // capturing the arguments by reference is sound.
    auto context = service->privateManagedObjectContext();
    context->performAndWait([&] {
        auto make = [&](const QString& entity) {
            return context->insertNewObject(*context->entityDescription(entity));
        };
        // Records are kept by identifier so that books can be linked to them below. A book may
        // name only tags and series passed in the same call: the lookup with at throws for an
        // unknown identifier.
        std::map<QString, CDTagPtr> tagRecords;
        for (const auto& [id, name] : tagList) {
            auto tag = std::static_pointer_cast<CDTag>(make(CDTag::entityName));
            tag->setId(id);
            tag->setName(name);
            tag->setColor(QColor(40, 90, 200));
            tagRecords[id] = tag;
        }
        std::map<QString, CDSeriesPtr> seriesRecords;
        for (const auto& [id, name] : seriesList) {
            auto series = std::static_pointer_cast<CDSeries>(make(CDSeries::entityName));
            series->setId(id);
            series->setName(name);
            seriesRecords[id] = series;
        }
        const QDateTime base(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
        int index = 0;
        for (const StoredBook& entry : bookList) {
            auto book = std::static_pointer_cast<CDBook>(make(CDBook::entityName));
            book->setId(entry.id);
            book->setTitle(entry.title);
            // Creation times lie one minute apart in the order of the list, 12:00, 12:01, 12:02
            // and so on, which gives the books a definite order by date. The update time is the
            // same for all of them.
            book->setCreatedAt(base.addSecs(60 * index++));
            book->setUpdatedAt(base);
            book->setBookState(entry.state);
            book->setBookReadStatus(entry.readStatus);
            book->setPersonalComment(entry.personalComment);
            for (const QString& tagId : entry.tagIds)
                book->addTagListObject(tagRecords.at(tagId));
            if (entry.seriesId)
                book->setSeries(seriesRecords.at(*entry.seriesId));
        }
        const auto saved = context->save();
        // A failed save is recorded as a test failure with the store's own description, and the
        // test goes on.
        EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().description().toStdString());
    });
}

void ListsStore::writeLibrary(int count, BookState state) const {
    std::vector<StoredBook> entries;
    for (int index = 0; index < count; ++index) {
        StoredBook entry;
        // Numbers are padded to three digits so that text order equals number order: B002 comes
        // before B010. From 1000 books on this no longer holds, since "1000" sorts before "999".
        entry.id = QStringLiteral("B%1").arg(index, 3, 10, QLatin1Char('0'));
        entry.title = QStringLiteral("Book %1").arg(index, 3, 10, QLatin1Char('0'));
        entry.state = state;
        entries.push_back(entry);
    }
    write({}, {}, entries);
}

// Records are deleted through the context and not through the book repository. Identifiers without
// a record match nothing and are passed over.
void ListsStore::remove(const QStringList& ids) const {
    auto context = service->privateManagedObjectContext();
    context->performAndWait([&] {
        platform::FetchRequest request(CDBook::entityName);
        request.predicate = platform::Predicate::in(u"id"_qs, ids);
        auto found = context->fetch(request);
        // A failed assertion leaves only this lambda: nothing is deleted or saved, and the calling
        // test carries on with the failure recorded.
        ASSERT_TRUE(found.has_value());
        for (const auto& record : *found)
            context->deleteObject(record);
        const auto saved = context->save();
        EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().description().toStdString());
    });
}

// Makes an asynchronous fetch look synchronous by waiting for its answer. An empty result can mean
// that the book isn't there, that the fetch failed or that the wait ran out.
std::optional<Book> ListsStore::stored(const QString& id) const {
    std::optional<platform::Result<QList<Book>>> answer;
    std::mutex mutex;
    books->fetch(BookListRequest(BookListRequest::Books::withIds({id})),
                 [&](platform::Result<QList<Book>> result) {
                     // The answer may arrive on another thread while the wait below keeps testing
                     // it, so both sides take the lock.
                     std::lock_guard lock(mutex);
                     answer = std::move(result);
                 });
    testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return answer.has_value();
    });
    std::lock_guard lock(mutex);
    if (!answer || !*answer || (*answer)->isEmpty())
        return std::nullopt;
    return (*answer)->first();
}

// Screen stand-in
// ------------------------------------------------------------------------------------------------

QList<Book> FakeBookListView::shown() const {
    // The screen's content is the last reload plus the pages added since. A reload of A and B
    // followed by a page with C gives A, B, C; before the first reload there is only what was
    // appended.
    QList<Book> books = reloads.empty() ? QList<Book>() : reloads.back().books;
    for (const auto& page : pagesSinceReload)
        books += page;
    return books;
}

QStringList FakeBookListView::shownIds() const {
    QStringList ids;
    for (const Book& book : shown())
        ids << book.id;
    return ids;
}

// Presenter fixture
// -----------------------------------------------------------------------------------------------

PresenterFixture::PresenterFixture() {
    // Settings live in a file of their own for each fixture, so a sort order or other setting
    // changed by one test doesn't reach the next.
    defaults = std::make_shared<platform::UserDefaults>(testsupport::makeTempDir() +
                                                        QStringLiteral("/settings.json"));
    settings = std::make_shared<LocalAppSettingsManager>(*defaults);
    // The callback keeps a pointer to this fixture, so the fixture has to stay in place for as
    // long as the feedback service may report.
    feedback = std::make_shared<HapticFeedbackService>(
        true, [this](const QString& text, const QString& detail) { notices << text + u" | "_qs + detail; });
    // No onboarding unless a test asks for it.
    platform::UserDefaults::standard().set(QStringLiteral("com.quandrel.shelvara.firstlaunchkey"), false);
}

std::shared_ptr<NavigableBookListPresenter> PresenterFixture::navigable(BookState state) {
    // The presenter gets the recording repository, so its fetches and updates can be counted, and
    // the same center that postBooksDidUpdate posts to.
    return std::make_shared<NavigableBookListPresenter>(store.recording, store.tags, feedback,
                                                        std::make_shared<FilterService>(), settings,
                                                        coordinator, state, center);
}

std::shared_ptr<BookListPresenter> PresenterFixture::list(const BookListType& type, bool showDismiss) {
    // A new filter service is made for every presenter, so a filter applied in one list doesn't
    // carry over to another of the same fixture.
    return std::make_shared<BookListPresenter>(showDismiss, store.recording, store.tags, feedback,
                                               std::make_shared<FilterService>(), settings, type, coordinator,
                                               center);
}

// Counts all reloads since the view was made, not those since the last wait, so a second wait
// needs a higher number. The result tells whether the count was reached before the queue was
// drained.
bool PresenterFixture::waitForReloads(std::size_t count) {
    const bool reached = testsupport::waitUntil([&] { return view->reloads.size() >= count; });
    testsupport::drainMainQueue();
    return reached;
}

bool PresenterFixture::waitForAppends(std::size_t count) {
    const bool reached = testsupport::waitUntil([&] { return view->appends.size() >= count; });
    testsupport::drainMainQueue();
    return reached;
}

bool PresenterFixture::waitForFetches(std::size_t count) {
    // The main queue isn't drained here: a fetch counts as soon as it is asked for, even while its
    // answer is held back.
    return testsupport::waitUntil([&] { return store.recording->fetches().size() >= count; });
}

bool PresenterFixture::waitForFeedback(int count) {
    const bool reached = testsupport::waitUntil([&] { return feedback->events().size() >= count; });
    testsupport::drainMainQueue();
    return reached;
}

void PresenterFixture::postBooksDidUpdate() {
    // Announces a change without writing one, so a test can check the reload on its own.
    postNotification(center, NotificationCenterName::booksDidUpdate);
}

} // namespace liststest

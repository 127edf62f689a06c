/*
 * Sets up a real store in a temporary folder for the lending tests, fills it and reads back what
 * the presenters did to it. Test data is written straight into managed objects, while reading goes
 * through the repositories of a factory that shares the same persistor service. Contacts have to
 * be written before the books lent to them. Because answers can come from other threads, the
 * readers wait under a lock and the writers settle the store before returning. The fake views
 * answer from their latest reload, and the dates are fixed so that results can be compared
 * exactly.
 */
#include "LendingFixture.h"

#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/DataPersistorService.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace lendingtest {

namespace {

// Runs an operation of the store and waits for its one answer.
template <class T>
std::optional<platform::Result<T>>
awaitResult(std::function<void(LocalBookRepository::Completion<T>)> start) {
    // The lock and the answer are shared with the callback, so an answer that comes after the wait
    // has given up still writes to live memory.
    auto mutex = std::make_shared<std::mutex>();
    auto answer = std::make_shared<std::optional<platform::Result<T>>>();
    start([mutex, answer](platform::Result<T> result) {
        std::lock_guard lock(*mutex);
        *answer = std::move(result);
    });
    testsupport::waitUntil([&] {
        std::lock_guard lock(*mutex);
        return answer->has_value();
    });
    // The result is copied under the lock; it is empty when no answer came in time.
    std::lock_guard lock(*mutex);
    return *answer;
}

} // namespace

// Given to written loans that name no date of their own. It differs from today(), so a test can
// tell a loan that was left alone from one made during the test.
QDateTime storedLoanDate() {
    return QDateTime(QDate(2023, 3, 14), QTime(9, 30), QTimeZone::utc());
}

QDateTime today() {
    return QDateTime(QDate(2024, 6, 2), QTime(15, 45), QTimeZone::utc());
}

// The clock always gives today(), so a loan dated through this calendar can be checked for an
// exact time.
UserCalendar fixedCalendar() {
    return UserCalendar([] { return today(); }, QTimeZone::utc(), QLocale(QLocale::English));
}

LendingLibrary::LendingLibrary() {
    const QString folder = testsupport::makeTempDir();
    // This changes the environment of the whole process, so it is done before the service and the
    // factory are created.
    qputenv("SHELVARA_GROUP_CONTAINER", (folder + QStringLiteral("/group")).toUtf8());
    defaults = std::make_shared<platform::UserDefaults>(folder + QStringLiteral("/defaults.json"));
    AppRepositoryFactory::Environment environment;
    // Only a plain pointer is handed over; the member keeps the defaults alive for as long as the
    // library exists.
    environment.userDefaults = defaults.get();
    environment.dataPersistorService = std::make_shared<DataPersistorService>();
    // The callback holds this library's address, so the library has to stay in place while the
    // factory can still show notices.
    environment.feedbackNoticePresenter = [this](const QString& text, const QString& detail) {
        notices << text + QStringLiteral(" | ") + detail;
    };
    factory = std::make_shared<AppRepositoryFactory>(environment);
    books = std::make_shared<liststest::RecordingBookRepository>(factory->localBookRepository());
    // Kept so that the write helpers below reach the same store as the factory's repositories.
    m_service = environment.dataPersistorService;
}

std::shared_ptr<HapticFeedbackService> LendingLibrary::feedback() const {
    // The result is null if the factory's service is of another type.
    return std::dynamic_pointer_cast<HapticFeedbackService>(factory->feedbackService());
}

void LendingLibrary::writeContacts(const std::vector<StoredContact>& contacts) const {
    auto context = m_service->privateManagedObjectContext();
    // The block runs to its end before the call returns, which is why it can capture the entries
    // by reference.
    context->performAndWait([&] {
        for (const StoredContact& entry : contacts) {
            auto contact = std::static_pointer_cast<CDContact>(
                context->insertNewObject(*context->entityDescription(CDContact::entityName)));
            contact->setId(entry.id);
            contact->setName(entry.name);
            contact->setSurname(entry.surname);
        }
        const auto saved = context->save();
        EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().description().toStdString());
    });
    settle();
}

void LendingLibrary::writeBooks(const std::vector<LentBook>& entries) const {
    auto context = m_service->privateManagedObjectContext();
    context->performAndWait([&] {
        // The contacts are fetched in the context that also creates the books, so each loan links
        // two objects of the same context.
        std::map<QString, CDContactPtr> contactRecords;
        auto fetched = context->fetch(CDContact::fetchRequest());
        // A failed assertion leaves only this block: nothing is written, but the settling below
        // still runs.
        ASSERT_TRUE(fetched.has_value());
        for (const auto& object : *fetched) {
            auto contact = std::static_pointer_cast<CDContact>(object);
            contactRecords[contact->id()] = contact;
        }
        const QDateTime created(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
        for (const LentBook& entry : entries) {
            auto book = std::static_pointer_cast<CDBook>(
                context->insertNewObject(*context->entityDescription(CDBook::entityName)));
            book->setId(entry.id);
            book->setTitle(entry.title);
            book->setCreatedAt(created);
            book->setUpdatedAt(created);
            book->setBookState(entry.state);
            book->setBookReadStatus(ReadStatus::toRead);
            // A book without a contact is free, and a loan date given for it is ignored. An id not
            // found in the store makes at() throw, so a misspelt contact does not pass as a free
            // book.
            if (entry.contactId) {
                book->addLoanedListObject(contactRecords.at(*entry.contactId));
                book->setLoanedDate(entry.loanedDate ? entry.loanedDate : storedLoanDate());
            }
        }
        const auto saved = context->save();
        EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().description().toStdString());
    });
    settle();
}

void LendingLibrary::writeLentBooks(const QString& contactId, int count, const QString& prefix) const {
    std::vector<LentBook> entries;
    for (int index = 0; index < count; ++index) {
        // Three digits with leading zeros: index 7 with the prefix L gives the id L007 and the
        // title "Lent 007". Up to 999 the text order is thus the number order, and searching for
        // "lent 02" among 30 books finds the ten from 020 to 029.
        const QString number = QStringLiteral("%1").arg(index, 3, 10, QLatin1Char('0'));
        entries.push_back(
            {prefix + number, QStringLiteral("Lent ") + number, BookState::library, contactId, {}});
    }
    writeBooks(entries);
}

std::optional<Book> LendingLibrary::stored(const QString& id) const {
    auto repository = factory->localBookRepository();
    auto answer = awaitResult<QList<Book>>(
        [&](auto done) { repository->fetch(BookListRequest(BookListRequest::Books::withIds({id})), done); });
    // No answer, a failed read and an unknown id all give an empty result.
    if (!answer || !*answer || (*answer)->isEmpty())
        return std::nullopt;
    return (*answer)->first();
}

QList<Book> LendingLibrary::allBooks() const {
    auto repository = factory->localBookRepository();
    auto answer = awaitResult<QList<Book>>([&](auto done) { repository->fetch(BookListRequest(), done); });
    // A failed read looks like an empty store, so a test looping over the books should also check
    // how many it got.
    return answer && *answer ? **answer : QList<Book>();
}

QList<Contact> LendingLibrary::storedContacts() const {
    auto repository = contacts();
    std::mutex mutex;
    std::optional<platform::Result<QList<Contact>>> answer;
    // Sorted by id so that the order does not depend on how the contacts were written.
    repository->fetch(std::nullopt, std::vector<platform::SortDescriptor>{platform::SortDescriptor(u"id"_qs)},
                      {}, {}, std::nullopt, std::nullopt, [&](platform::Result<QList<Contact>> result) {
                          std::lock_guard lock(mutex);
                          answer = std::move(result);
                      });
    testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return answer.has_value();
    });
    std::lock_guard lock(mutex);
    return answer && *answer ? **answer : QList<Contact>();
}

void LendingLibrary::settle() const {
    // Work in the store can queue blocks on the main queue, and those can start work in the store
    // again, so the two are run in turn several times.
    for (int round = 0; round < 3; ++round) {
        auto context = m_service->privateManagedObjectContext();
        context->performAndWait([] {});
        testsupport::drainMainQueue();
    }
}

bool LendingLibrary::waitForFeedback(qsizetype count) const {
    // The count covers all events since the library was made: after two taps, the feedback of a
    // save is awaited with 3.
    const bool reached = testsupport::waitUntil([&] { return feedback()->events().size() >= count; });
    testsupport::drainMainQueue();
    return reached;
}

QStringList FakeLendListView::shownIds() const {
    QStringList ids;
    // Before the first reload there is no last element to read; the result is then empty, just as
    // for an empty list.
    if (!reloads.empty())
        for (const Contact& contact : reloads.back())
            ids << contact.id();
    return ids;
}

std::vector<SelectableItem> FakeSelectableListView::rows() const {
    std::vector<SelectableItem> items;
    // The sections are joined in their order, so a test sees the rows from top to bottom.
    if (!reloads.empty())
        for (const auto& section : reloads.back())
            items.insert(items.end(), section.items.begin(), section.items.end());
    return items;
}

QStringList FakeSelectableListView::rowIds() const {
    QStringList ids;
    for (const auto& item : rows())
        ids << item.id;
    return ids;
}

std::optional<SelectableItem> FakeSelectableListView::row(const QString& id) const {
    // The rows are a temporary list that lives as long as the loop, so the match is returned as a
    // copy.
    for (const auto& item : rows())
        if (item.id == id)
            return item;
    return std::nullopt;
}

} // namespace lendingtest

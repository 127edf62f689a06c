/*
 * Gives the taxonomy tests a store of their own in a temporary folder, built from the Core Data
 * repositories. The repositories handed to the code under test are thin wrappers that forward each
 * call, or answer some operations with an error while a switch is on. Records are written straight
 * into a managed object context, and they are read back through the unwrapped repositories, so
 * checks work even while a switch is on. Completions can arrive later and on another thread, which
 * is why reads wait for their answer and settle lets queued work run out. The remaining helpers
 * turn records and feedback events into string lists that are easy to compare.
 */
#include "TaxonomyFixture.h"

#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "support/TestEnvironment.h"

#include <QMutex>
#include <gtest/gtest.h>
#include <map>

namespace taxonomytest {

namespace {

platform::Error refused() {
    return platform::Error::generic(QStringLiteral("the store refused"));
}

// Forwards to the real record repository unless the switch for the operation is on.
template <class Interface, class Value> class Switched : public Interface {
public:
    using typename Interface::Filter;
    using typename Interface::Predicates;
    using typename Interface::Records;
    using typename Interface::Sort;
    using typename Interface::SortDescriptors;
    template <class T> using Completion = std::function<void(platform::Result<T>)>;

    // The series repository's single-series overloads stay visible (SwitchedSeries forwards them).
    using Interface::insertAndGet;

    // The switches are shared with the store, not copied, so a test can turn one on or off after
    // the presenter has received its repository.
    Switched(std::shared_ptr<Interface> inner, std::shared_ptr<Failures> failures)
        : m_inner(std::move(inner)), m_failures(std::move(failures)) {}

    // With the switch on, the completion runs at once on the caller's thread, before fetch
    // returns, and the inner repository is not touched. With it off, the inner repository decides
    // when and where to answer.
    void fetch(Predicates predicates, SortDescriptors sortDescriptors, Filter filter, Sort sort,
               std::optional<int> limit, std::optional<int> skip,
               Completion<QList<Value>> completion) override {
        if (m_failures->fetch)
            return completion(platform::fail(refused()));
        m_inner->fetch(std::move(predicates), std::move(sortDescriptors), std::move(filter), std::move(sort),
                       limit, skip, std::move(completion));
    }
    // Not covered by the insert switch: both forms of insertAndGet reach the store even while
    // insert is set to fail.
    void insertAndGet(const QList<Value>& values, Completion<Records> completion) override {
        m_inner->insertAndGet(values, std::move(completion));
    }
    platform::Result<Records> insertAndGet(const QList<Value>& values,
                                           platform::ManagedObjectContext& context) override {
        return m_inner->insertAndGet(values, context);
    }
    void insert(const QList<Value>& values, Completion<bool> completion) override {
        if (m_failures->insert)
            return completion(platform::fail(refused()));
        m_inner->insert(values, std::move(completion));
    }
    // Uses the same switch as the list form, so a test need not know whether the code under test
    // saves tags singly or together.
    void insert(const Value& value, Completion<bool> completion) override {
        if (m_failures->insert)
            return completion(platform::fail(refused()));
        m_inner->insert(value, std::move(completion));
    }
    // Forwards without asking any switch. The update switch is read by SwitchedBooks and has no
    // effect on tags, series, authors or categories.
    void update(const Value& value, Completion<bool> completion) override {
        m_inner->update(value, std::move(completion));
    }
    void remove(const Value& value, Completion<bool> completion) override {
        if (m_failures->remove)
            return completion(platform::fail(refused()));
        m_inner->remove(value, std::move(completion));
    }

protected:
    std::shared_ptr<Interface> m_inner;
    std::shared_ptr<Failures> m_failures;
};

// Adds the two forms that take a single series, while the switches for fetch, insert and remove
// come from the base class. Overriding insertAndGet here would hide the list forms of the same
// name, so the using declaration brings them back.
class SwitchedSeries : public Switched<LocalSeriesRepository, Series> {
public:
    using Switched::insertAndGet;
    using Switched::Switched;
    void insertAndGet(const Series& series, Completion<std::shared_ptr<CDSeries>> completion) override {
        m_inner->insertAndGet(series, std::move(completion));
    }
    platform::Result<std::shared_ptr<CDSeries>>
    insertAndGet(const Series& series, platform::ManagedObjectContext& context) override {
        return m_inner->insertAndGet(series, context);
    }
};

// Written out separately because books have other operations than the record repositories. Only
// fetch and the two forms of update can be made to fail, and everything else goes straight
// through.
class SwitchedBooks : public LocalBookRepository {
public:
    SwitchedBooks(std::shared_ptr<LocalBookRepository> inner, std::shared_ptr<Failures> failures)
        : m_inner(std::move(inner)), m_failures(std::move(failures)) {}

    void fetch(BookListRequest request, Completion<QList<Book>> completion) override {
        if (m_failures->fetch)
            return completion(platform::fail(refused()));
        m_inner->fetch(std::move(request), std::move(completion));
    }
    // Does not follow the fetch switch, so code that reads light books still gets them while full
    // reads fail.
    void fetchLite(BookListRequest request, Completion<QList<BookLite>> completion) override {
        m_inner->fetchLite(std::move(request), std::move(completion));
    }
    void add(BookState to, const Book& book, Completion<bool> completion) override {
        m_inner->add(to, book, std::move(completion));
    }
    void insert(const Book& book, bool save, Completion<bool> completion) override {
        m_inner->insert(book, save, std::move(completion));
    }
    void insert(const QList<Book>& books, Completion<ImportResponse> completion) override {
        m_inner->insert(books, std::move(completion));
    }
    void update(const Book& book, Completion<bool> completion) override {
        if (m_failures->update)
            return completion(platform::fail(refused()));
        m_inner->update(book, std::move(completion));
    }
    // Shares one switch with the single book form, so either way of saving books fails in the same
    // test.
    void update(const QList<Book>& books, Completion<bool> completion) override {
        if (m_failures->update)
            return completion(platform::fail(refused()));
        m_inner->update(books, std::move(completion));
    }
    void remove(const Book& book, Completion<bool> completion) override {
        m_inner->remove(book, std::move(completion));
    }
    void removeAll(Completion<bool> completion) override { m_inner->removeAll(std::move(completion)); }
    void set(const Book& book, ReadStatus readStatus, Completion<Book> completion) override {
        m_inner->set(book, readStatus, std::move(completion));
    }
    void set(const Book& book, std::optional<Progress> oldProgress, std::optional<Progress> newProgress,
             ReadStatus readStatus,
             Completion<std::pair<Book, std::optional<Progress>>> completion) override {
        m_inner->set(book, std::move(oldProgress), std::move(newProgress), readStatus, std::move(completion));
    }

private:
    std::shared_ptr<LocalBookRepository> m_inner;
    std::shared_ptr<Failures> m_failures;
};

// The new object is only pending in the context until save is called. Must run inside a block on
// that context. The cast is unchecked, so the entity named by T has to be backed by the class T,
// and the model has to contain it.
template <class T> std::shared_ptr<T> make(platform::ManagedObjectContext& context) {
    return std::static_pointer_cast<T>(context.insertNewObject(*context.entityDescription(T::entityName)));
}

// Runs a repository read and waits for its answer.
template <class T> T await(const std::function<void(std::function<void(platform::Result<T>)>)>& start) {
    // The answer may be set on another thread while this one polls for it, so each access to it
    // takes the lock.
    QMutex mutex;
    std::optional<platform::Result<T>> answer;
    start([&](platform::Result<T> result) {
        QMutexLocker lock(&mutex);
        answer = std::move(result);
    });
    // The outcome of the wait is not looked at here: after a timeout the answer is still empty,
    // and the check below records that as a failure.
    testsupport::waitUntil([&] {
        QMutexLocker lock(&mutex);
        return answer.has_value();
    });
    QMutexLocker lock(&mutex);
    // Covers two cases, no answer in time and an answer that holds an error.
    EXPECT_TRUE(answer && *answer) << "a store read failed";
    // The first star opens the optional and the second the result. After a failure the caller gets
    // an empty value, so a list that looks empty may come with a recorded read failure.
    return answer && *answer ? **answer : T();
}

} // namespace

TaxonomyStore TaxonomyStore::open() {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/group");
    // Set before the service is made, so that this store gets a new folder and shares no data with
    // an earlier one. The variable belongs to the whole process, and each further call to open
    // replaces it.
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    TaxonomyStore store;
    store.service = std::make_shared<DataPersistorService>();
    store.tags = std::make_shared<CoreDataTagRepository>(store.service);
    store.series = std::make_shared<CoreDataSeriesRepository>(store.service);
    store.authors = std::make_shared<CoreDataAuthorRepository>(store.service);
    store.categories = std::make_shared<CoreDataCategoryRepository>(store.service);
    // Kept for the whole run: work still queued may outlive the test that made the centre.
    static auto* centers = new std::vector<std::shared_ptr<platform::NotificationCenter>>();
    store.center = std::make_shared<platform::NotificationCenter>();
    centers->push_back(store.center);
    // The book repository works with the very repository objects the store keeps, and all of them
    // use the same service, so books and the records they link to live in one store.
    store.books = CoreDataBookRepository::create(
        store.service, store.tags, store.series, std::make_shared<CoreDataContactRepository>(store.service),
        store.authors, store.categories, std::make_shared<CoreDataProgressRepository>(store.service), nullptr,
        *store.center);
    return store;
}

// Each call makes a new wrapper, but all of them share the inner repository and the switches. The
// tags member itself stays unwrapped.
std::shared_ptr<LocalTagRepository> TaxonomyStore::tagRepository() const {
    return std::make_shared<Switched<LocalTagRepository, Tag>>(tags, tagFailures);
}

std::shared_ptr<LocalSeriesRepository> TaxonomyStore::seriesRepository() const {
    return std::make_shared<SwitchedSeries>(series, seriesFailures);
}

std::shared_ptr<LocalAuthorRepository> TaxonomyStore::authorRepository() const {
    return std::make_shared<Switched<LocalAuthorRepository, Author>>(authors, authorFailures);
}

std::shared_ptr<LocalCategoryRepository> TaxonomyStore::categoryRepository() const {
    return std::make_shared<Switched<LocalCategoryRepository, Category>>(categories, categoryFailures);
}

// Takes its switches from bookFailures, so book updates can fail while tag or series writes still
// succeed.
std::shared_ptr<LocalBookRepository> TaxonomyStore::bookRepository() const {
    return std::make_shared<SwitchedBooks>(books, bookFailures);
}

// Returns only once the block has run on the context's own queue, so blocks may capture locals of
// the caller by reference.
void TaxonomyStore::onStore(const std::function<void(platform::ManagedObjectContext&)>& block) const {
    auto context = service->privateManagedObjectContext();
    context->performAndWait([&] { block(*context); });
}

// Everything goes into one context and one save, so a book and the records it links to are stored
// together. The records a book uses must be listed in the same call.
void TaxonomyStore::write(const Records& records) const {
    onStore([&](platform::ManagedObjectContext& context) {
        // Finds the new record for an id when the books are linked below. If an id is listed
        // twice, both records are created, but books are linked to the later one.
        std::map<QString, std::shared_ptr<CDTag>> tagRecords;
        for (const Tag& tag : records.tags) {
            auto record = make<CDTag>(context);
            record->setId(tag.id());
            record->setName(tag.name());
            record->setColor(tag.color());
            tagRecords[tag.id()] = record;
        }
        std::map<QString, std::shared_ptr<CDSeries>> seriesRecords;
        for (const Series& series : records.series) {
            auto record = make<CDSeries>(context);
            record->setId(series.id());
            record->setName(series.name());
            seriesRecords[series.id()] = record;
        }
        std::map<QString, std::shared_ptr<CDWriter>> writers;
        for (const Author& author : records.authors) {
            auto record = make<CDWriter>(context);
            record->setId(author.id());
            record->setName(author.name());
            record->setSurname(author.surname());
            writers[author.id()] = record;
        }
        std::map<QString, std::shared_ptr<CDCategory>> categoryRecords;
        for (const Category& category : records.categories) {
            auto record = make<CDCategory>(context);
            record->setId(category.id());
            record->setName(category.name());
            categoryRecords[category.id()] = record;
        }
        // Comes after the other records because links need existing objects. Looking up an id that
        // was not listed throws std::out_of_range instead of leaving the book without the link.
        for (const StoredBook& entry : records.books) {
            auto book = make<CDBook>(context);
            book->setId(entry.id);
            book->setTitle(entry.title);
            // Every book gets the same state and read status; the entry only decides its id,
            // title, links and old name lists.
            book->setBookState(BookState::library);
            book->setBookReadStatus(ReadStatus::toRead);
            for (const QString& id : entry.tagIds)
                book->addTagListObject(tagRecords.at(id));
            if (entry.seriesId)
                book->setSeries(seriesRecords.at(*entry.seriesId));
            for (const QString& id : entry.authorIds)
                book->addAuthorsObject(writers.at(id));
            for (const QString& id : entry.categoryIds)
                book->addCategoryListObject(categoryRecords.at(id));
            // These are plain name lists kept on the book itself, apart from the linked author and
            // category records. oldAuthorsOf and oldCategoriesOf read them back.
            book->setAuthorList(entry.oldAuthors);
            book->setCategories(entry.oldCategories);
        }
        const auto saved = context.save();
        // Returns from the block only: a failed save is recorded as a test failure, but write
        // itself comes back as usual.
        ASSERT_TRUE(saved.has_value()) << (saved ? "" : saved.error().description().toStdString());
    });
}

// One round waits for a block on the store's context, then runs what has arrived on the main
// queue. An answer handled there may start more store work, so a write followed by a new read
// already needs two rounds. The count is fixed at six and nothing checks that the queues are
// empty, so a longer chain needs more rounds.
void TaxonomyStore::settle() const {
    for (int round = 0; round < 6; ++round) {
        onStore([](platform::ManagedObjectContext&) {});
        testsupport::drainMainQueue();
    }
}

// Every stored value of a record repository.
template <class Value, class Repository> QList<Value> fetchAll(Repository& repository) {
    // No predicates, no sort order, no limit and nothing skipped. A test that cares about the
    // order should sort the names itself.
    return await<QList<Value>>([&](auto done) {
        repository.fetch(std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt, done);
    });
}

// Reads through the unwrapped repository, so a fetch switch that is on does not affect what a test
// sees as stored.
QList<Tag> TaxonomyStore::storedTags() const {
    return fetchAll<Tag>(*tags);
}

QList<Series> TaxonomyStore::storedSeries() const {
    return fetchAll<Series>(*series);
}

QList<Author> TaxonomyStore::storedAuthors() const {
    return fetchAll<Author>(*authors);
}

QList<Category> TaxonomyStore::storedCategories() const {
    return fetchAll<Category>(*categories);
}

// Asks for a single id and takes the first match. No value means that there is no such book or
// that the read failed, and in the second case await has also recorded a failure.
std::optional<Book> TaxonomyStore::storedBook(const QString& id) const {
    const auto found = await<QList<Book>>(
        [&](auto done) { books->fetch(BookListRequest(BookListRequest::Books::withIds({id})), done); });
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<QStringList>
TaxonomyStore::oldNamesOf(const QString& bookId,
                          const std::function<std::optional<QStringList>(const CDBook&)>& read) const {
    // Stays without a value when the fetch fails, when no book has the id, or when the book has no
    // such list. Callers cannot tell these apart.
    std::optional<QStringList> names;
    onStore([&](platform::ManagedObjectContext& context) {
        // Makes the context drop the values it holds, so the read below takes them from the store.
        // Otherwise a book already loaded here could still show its lists from before another
        // context saved it.
        context.refreshAllObjects();
        platform::FetchRequest request(CDBook::entityName);
        request.predicate = platform::Predicate::equal(QStringLiteral("id"), bookId);
        const auto rows = context.fetch(request);
        // The reader runs inside the block, because a managed object may only be used on its
        // context's queue. Only the copied names leave it.
        if (rows && !rows->empty())
            names = read(*std::static_pointer_cast<CDBook>(rows->front()));
    });
    return names;
}

std::optional<QStringList> TaxonomyStore::oldAuthorsOf(const QString& bookId) const {
    return oldNamesOf(bookId, [](const CDBook& book) { return book.authorList(); });
}

std::optional<QStringList> TaxonomyStore::oldCategoriesOf(const QString& bookId) const {
    return oldNamesOf(bookId, [](const CDBook& book) { return book.categories(); });
}

QStringList names(const QList<Tag>& tags) {
    QStringList out;
    for (const Tag& tag : tags)
        out.append(tag.name());
    return out;
}

QStringList names(const QList<Series>& series) {
    QStringList out;
    for (const Series& entry : series)
        out.append(entry.name());
    return out;
}

QStringList names(const QList<Category>& categories) {
    QStringList out;
    for (const Category& category : categories)
        out.append(category.name());
    return out;
}

// Uses the complete name with the surname, unlike the other overloads, so expected values must be
// written in that form.
QStringList names(const QList<Author>& authors) {
    QStringList out;
    for (const Author& author : authors)
        out.append(author.completeSurnameName());
    return out;
}

QStringList names(const QList<InsertItem>& items) {
    QStringList out;
    for (const InsertItem& item : items)
        out.append(item.name());
    return out;
}

// Takes a copy, so the caller's list keeps its order. The default sort is case-sensitive, which
// puts "Zebra" before "alpha".
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Keeps the order and the number of the events, so comparing the whole list also catches feedback
// given twice. A selection change is called "tap": two taps and a failed save read tap, tap,
// error.
QStringList PresenterFixture::feedbackKinds() const {
    QStringList kinds;
    for (const FeedbackEvent& event : feedback->events()) {
        switch (event.kind) {
        case FeedbackEvent::Kind::success:
            kinds << QStringLiteral("success");
            break;
        case FeedbackEvent::Kind::error:
            kinds << QStringLiteral("error");
            break;
        case FeedbackEvent::Kind::selectionChanged:
            kinds << QStringLiteral("tap");
            break;
        }
    }
    return kinds;
}

} // namespace taxonomytest

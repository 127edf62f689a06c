/*
 * Builds a data service and its repositories on a group container folder, fills the store with raw
 * records and reads book lists back for tests. openAt puts the folder in an environment variable
 * before it makes the service and hands that one service to the repositories. write gives a
 * RecordWriter to a block on a private context and saves after the block; the writer only inserts
 * and fills objects, so the block's work is stored by that save. fetchIds goes through the book
 * repository and waits for its completion. dropBookIndex works on the library file itself with
 * plain SQL.
 */
#include "ServicesStore.h"

#include "kit/persistence/BookIndex.h"
#include "platform/store/SqliteConnection.h"
#include "support/TestEnvironment.h"

#include <QTimeZone>

namespace servicestest {

// The zone is given as UTC, so the moment is the same whatever time zone the machine runs in.
QDateTime baseDate() {
    return QDateTime(QDate(2023, 6, 1), QTime(12, 0), QTimeZone::utc());
}

// ASSERT returns from this helper alone: the failure is recorded, but the calling test runs on.
void dropBookIndex(const QString& file) {
    auto connection = platform::SqliteConnection::open(file);
    ASSERT_TRUE(connection.has_value());
    // SQLite refuses to drop a column that an index or a trigger still uses, so these statements
    // run before the ALTER TABLE ones appended below.
    QByteArray drop = "DROP TRIGGER Z_BOOKSEARCH_deleted; DROP TRIGGER Z_BOOKSEARCH_updated; "
                      "DROP TABLE Z_BOOKSEARCH; DROP TABLE Z_BOOKSEARCH_LOG; DROP TABLE Z_DERIVEDSTALE; "
                      "DROP INDEX Z_CDBook_state_titleKey; DROP INDEX Z_CDBook_keyFlags; "
                      "DROP TRIGGER Z_BOOKSAMEID_changed; DROP TRIGGER Z_BOOKSAMEID_deleted; "
                      "DROP TABLE Z_BOOKSAMEID; DELETE FROM Z_METADATA WHERE key LIKE 'CDBook.%';";
    // ALTER TABLE drops one column at a time, hence a statement for each.
    for (const auto& column : BookIndex().columns())
        drop += "ALTER TABLE CDBook DROP COLUMN " + column.name + ";";
    const auto dropped = (*connection)->exec(drop);
    ASSERT_TRUE(dropped.has_value()) << dropped.error().description().toStdString();
}

// The description is dereferenced at once, so the entity must be one the context knows. An object
// of another class makes the cast null, which EXPECT reports under the entity's name.
template <class T> std::shared_ptr<T> RecordWriter::insert(const QString& entity) {
    auto object =
        std::dynamic_pointer_cast<T>(m_context.insertNewObject(*m_context.entityDescription(entity)));
    EXPECT_TRUE(object) << entity.toStdString();
    return object;
}

CDBookPtr RecordWriter::book(const QString& id, const std::optional<QString>& title) {
    auto book = insert<CDBook>(CDBook::entityName);
    book->setId(id);
    book->setTitle(title);
    // Books are a minute apart: the first is created at 12:00, the second at 12:01, the third at
    // 12:02. The count belongs to this writer, so another ServicesStore::write starts at 12:00
    // again.
    book->setCreatedAt(baseDate().addSecs(60 * m_books));
    book->setUpdatedAt(baseDate());
    book->setBookState(BookState::library);
    book->setBookReadStatus(ReadStatus::toRead);
    ++m_books;
    return book;
}

CDTagPtr RecordWriter::tag(const QString& id, const QString& name, const std::optional<QColor>& color) {
    auto tag = insert<CDTag>(CDTag::entityName);
    tag->setId(id);
    tag->setName(name);
    tag->setColor(color);
    return tag;
}

CDSeriesPtr RecordWriter::series(const QString& id, const QString& name) {
    auto series = insert<CDSeries>(CDSeries::entityName);
    series->setId(id);
    series->setName(name);
    return series;
}

// Only the writer's own fields are set; the block links it to a book itself, for example with
// addAuthorsObject.
CDWriterPtr RecordWriter::writer(const QString& id, const std::optional<QString>& name,
                                 const std::optional<QString>& surname) {
    auto writer = insert<CDWriter>(CDWriter::entityName);
    writer->setId(id);
    writer->setName(name);
    writer->setSurname(surname);
    return writer;
}

CDCategoryPtr RecordWriter::category(const QString& id, const QString& name) {
    auto category = insert<CDCategory>(CDCategory::entityName);
    category->setId(id);
    category->setName(name);
    return category;
}

CDContactPtr RecordWriter::contact(const QString& id, const std::optional<QString>& name,
                                   const std::optional<QString>& surname) {
    auto contact = insert<CDContact>(CDContact::entityName);
    contact->setId(id);
    contact->setName(name);
    contact->setSurname(surname);
    return contact;
}

ServicesStore ServicesStore::open() {
    return openAt(testsupport::makeTempDir() + QStringLiteral("/group"));
}

ServicesStore ServicesStore::openAt(const QString& folder) {
    // The variable stays set for the whole process after the return, so a test can read the folder
    // back from it, until another openAt replaces it.
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    ServicesStore store;
    store.service = std::make_shared<DataPersistorService>();
    store.tags = std::make_shared<CoreDataTagRepository>(store.service);
    store.series = std::make_shared<CoreDataSeriesRepository>(store.service);
    store.contacts = std::make_shared<CoreDataContactRepository>(store.service);
    store.authors = std::make_shared<CoreDataAuthorRepository>(store.service);
    store.categories = std::make_shared<CoreDataCategoryRepository>(store.service);
    store.progress = std::make_shared<CoreDataProgressRepository>(store.service);
    store.center = std::make_shared<platform::NotificationCenter>();
    // Made last, as it takes the repositories above and dereferences the center.
    store.books =
        CoreDataBookRepository::create(store.service, store.tags, store.series, store.contacts, store.authors,
                                       store.categories, store.progress, nullptr, *store.center);
    return store;
}

void ServicesStore::write(const std::function<void(RecordWriter&)>& block) const {
    auto context = service->privateManagedObjectContext();
    // The block captures by reference, which holds because performAndWait returns only after it
    // has run.
    context->performAndWait([&] {
        RecordWriter writer(*context);
        block(writer);
        const auto saved = context->save();
        EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().description().toStdString());
    });
}

QStringList ServicesStore::fetchIds(const BookListRequest& request) const {
    // The local books hides the member of that name even within its own initializer, so the member
    // is reached through this.
    const auto books = await<QList<Book>>([&](auto completion) { this->books->fetch(request, completion); });
    QStringList ids;
    if (!books) {
        // Without this failure, a fetch that went wrong would look like an empty result and could
        // satisfy a test that expects no books.
        ADD_FAILURE() << "fetch failed: " << books.error().description().toStdString();
        return ids;
    }
    for (const Book& book : *books)
        ids.append(book.id);
    return ids;
}

} // namespace servicestest

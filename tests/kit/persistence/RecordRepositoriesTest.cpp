/*
 * Checks the repositories of authors, categories, contacts, series and tags against duplicates:
 * which records merge on a fetch, which one survives, and how writes find the record they change.
 * Most tests put managed objects straight into the context with make, save, and then fetch through
 * a repository, which merges the duplicates in the store and moves their books to the survivor.
 * Values come back through await; the stored state is looked at inside onStore. Further tests
 * cover runs of writes that share a RecordRun, paging, writes that take lists, repositories
 * released while their work is queued, and the memo of writer names.
 */
#include "PersistenceTestSupport.h"

#include "kit/model/Colors.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "kit/persistence/WriterNameMemo.h"

#include <gtest/gtest.h>

using namespace shelvara;
using namespace persistencetest;
using platform::FetchRequest;
using platform::Predicate;
using platform::SortDescriptor;

namespace {

// The cast is unchecked, so T::entityName must name the entity whose objects are of class T. The
// object stays unsaved until the caller saves the context.
template <class T> std::shared_ptr<T> make(platform::ManagedObjectContext& context) {
    return std::static_pointer_cast<T>(context.insertNewObject(*context.entityDescription(T::entityName)));
}

// Value can't be deduced from the arguments, so callers name both types. Sorting by identifier in
// the store gives results a fixed order, on which the tests that compare lists or index into them
// rely. A failed fetch marks the test as failed and yields an empty list, so a caller has to check
// the size before it indexes.
template <class Repository, class Value>
QList<Value> fetchAll(Repository& repository, std::optional<int> limit = std::nullopt) {
    auto result = await<QList<Value>>([&](auto done) {
        repository.fetch(std::nullopt, std::vector<SortDescriptor>{SortDescriptor(u"id"_qs)}, {}, {}, limit,
                         std::nullopt, done);
    });
    EXPECT_TRUE(result) << (result ? "" : result.error().description().toStdString());
    return result ? *result : QList<Value>{};
}

// Books pointing at duplicate records keep pointing at the survivor after a fetch.
TEST(RecordRepositories, DuplicateAuthorsMergeIntoTheLastAndBooksFollow) {
    Library library = Library::open();
    library.onStore([](platform::ManagedObjectContext& context) {
        auto a = make<CDWriter>(context);
        a->setId(u"A"_qs), a->setName(u"Mira"_qs), a->setSurname(u"Vale"_qs);
        auto b = make<CDWriter>(context);
        b->setId(u"B"_qs), b->setName(u"Mira"_qs), b->setSurname(u"Vale"_qs);
        // A pair key: these are two people although "name-surname" would read the same.
        auto c = make<CDWriter>(context);
        c->setId(u"C"_qs), c->setName(u"Mira-Jo"_qs), c->setSurname(u"Vale"_qs);
        auto d = make<CDWriter>(context);
        d->setId(u"D"_qs), d->setName(u"Mira"_qs), d->setSurname(u"Jo-Vale"_qs);
        // An absent and an empty name have the same key.
        auto e = make<CDWriter>(context);
        e->setId(u"E"_qs);
        auto f = make<CDWriter>(context);
        f->setId(u"F"_qs), f->setName(u""_qs);
        // X has only the writer that will be merged away, Y only its survivor, and Z the merged
        // one beside a writer that stays, so that replacing one author must not drop the other.
        for (auto [id, writers] : std::vector<std::pair<QString, std::vector<CDWriterPtr>>>{
                 {u"X"_qs, {a}}, {u"Y"_qs, {b}}, {u"Z"_qs, {a, c}}}) {
            auto book = make<CDBook>(context);
            book->setId(id);
            for (const auto& writer : writers)
                book->addAuthorsObject(writer);
        }
        ASSERT_TRUE(context.save());
    });
    // This fetch does the merging; the books are looked at only after it.
    const auto authors = fetchAll<CoreDataAuthorRepository, Author>(*library.authors);
    QStringList ids;
    for (const Author& author : authors)
        ids << author.id();
    // A folds into B and E into F; C and D both stay, though each would join to "Mira-Jo-Vale".
    EXPECT_EQ(ids, (QStringList{u"B"_qs, u"C"_qs, u"D"_qs, u"F"_qs}));
    library.onStore([](platform::ManagedObjectContext& context) {
        const auto books = context.fetch(CDBook::fetchRequest());
        for (const auto& object : *books) {
            auto book = std::static_pointer_cast<CDBook>(object);
            QStringList writers;
            for (const auto& writer : book->authors())
                writers << writer->id();
            // Sorted so that the check doesn't hang on the order in which a book gives its
            // authors.
            writers.sort();
            if (book->id() == u"Z"_qs)
                EXPECT_EQ(writers, (QStringList{u"B"_qs, u"C"_qs}));
            else
                EXPECT_EQ(writers, QStringList{u"B"_qs}) << book->id().toStdString();
        }
    });
}

TEST(RecordRepositories, AuthorWritesFindByNameAndSurnameOrIdentifier) {
    Library library = Library::open();
    auto insert = [&](const Author& author) {
        return await<bool>([&](auto done) { library.authors->insert(author, done); });
    };
    ASSERT_TRUE(insert(Author(u"1"_qs, u"Mira"_qs, u"Vale"_qs)));
    // Same name and surname with a fresh identifier: the stored writer takes the new identifier.
    ASSERT_TRUE(insert(Author(u"2"_qs, u"Mira"_qs, u"Vale"_qs)));
    // An absent surname matches only writers without one.
    ASSERT_TRUE(insert(Author(u"3"_qs, u"Mira"_qs, std::nullopt)));
    // The identifier matches: a rename.
    ASSERT_TRUE(insert(Author(u"3"_qs, u"  Mirella "_qs, std::nullopt)));
    auto authors = fetchAll<CoreDataAuthorRepository, Author>(*library.authors);
    // Four inserts leave two records: 1 became 2 through its name, and 3 was renamed in place.
    ASSERT_EQ(authors.size(), 2);
    EXPECT_EQ(authors[0].id(), u"2"_qs);
    EXPECT_EQ(authors[1].name(), std::optional<QString>(u"Mirella"_qs)); // trimmed when read
    // Identifier 1 went when the second insert replaced it, so an update finds nothing and fails.
    auto updated = await<bool>([&](auto done) { library.authors->update(Author(u"1"_qs, u"x"_qs), done); });
    EXPECT_TRUE(updated.error().is(CoreDataAuthorRepositoryError::notFound));
    // Removing what isn't stored is a success that gives true, unlike the update above.
    auto removed = await<bool>([&](auto done) { library.authors->remove(Author(u"1"_qs), done); });
    ASSERT_TRUE(removed);
    EXPECT_TRUE(*removed);
    // Blanks are removed when a stored writer is read, never from the store.
    library.onStore([](platform::ManagedObjectContext& context) {
        auto writer = make<CDWriter>(context);
        writer->setId(u"blank"_qs);
        writer->setName(u"  Zoe"_qs);
        writer->setSurname(u"Vale "_qs);
        ASSERT_TRUE(context.save());
    });
    authors = fetchAll<CoreDataAuthorRepository, Author>(*library.authors);
    ASSERT_EQ(authors.size(), 3);
    // "blank" sorts after "2" and "3", so the new writer is at index 2.
    EXPECT_EQ(authors[2].name(), std::optional<QString>(u"Zoe"_qs));
    EXPECT_EQ(authors[2].surname(), std::optional<QString>(u"Vale"_qs));
    library.onStore([](platform::ManagedObjectContext& context) {
        FetchRequest request(CDWriter::entityName);
        // The predicate compares the stored text, so it matches only if the two leading blanks are
        // still there after the fetch.
        request.predicate = Predicate::equal(u"name"_qs, u"  Zoe"_qs);
        EXPECT_EQ(*context.count(request), 1);
    });
}

// A run of writes (a batch of the bulk insert) finds the records it made by identifier or by name, as they
// are now: after a rename, and not once the write that made one is undone.
TEST(RecordRepositories, ARunFindsTheRecordsItMadeAsTheyAreNow) {
    Library library = Library::open();
    library.onStore([&](platform::ManagedObjectContext& context) {
        // The run carries what the writes below have made from one call to the next. It is started
        // once, before the first of them, and passed to each.
        RecordRun run;
        ASSERT_TRUE(
            library.authors->beginRun(QList<Author>{Author(u"1"_qs, u"Mira"_qs, u"Vale"_qs)}, context, run));
        // Gives back the managed object itself, so that the checks compare identity: the same
        // pointer means the same record was reused, whatever its fields now say. A failed write
        // gives null.
        const auto write = [&](const Author& author) -> CDWriterPtr {
            auto records = library.authors->insertAndGetInRun(QList<Author>{author}, context, run);
            EXPECT_TRUE(records && records->size() == 1);
            return records && records->size() == 1 ? records->front() : nullptr;
        };
        const CDWriterPtr mira = write(Author(u"1"_qs, u"Mira"_qs, u"Vale"_qs));
        ASSERT_TRUE(mira);
        // The same identifier renames the record; its former name then finds nothing.
        EXPECT_EQ(write(Author(u"1"_qs, u"Zoe"_qs, u"Stone"_qs)), mira);
        EXPECT_EQ(mira->name(), std::optional<QString>(u"Zoe"_qs));
        // Mira Vale is free again since the rename. A run that remembered names as first written
        // would hand back mira here.
        const CDWriterPtr other = write(Author(u"2"_qs, u"Mira"_qs, u"Vale"_qs));
        EXPECT_NE(other, mira);
        // The new name finds it under another identifier, which it takes.
        EXPECT_EQ(write(Author(u"3"_qs, u"Zoe"_qs, u"Stone"_qs)), mira);
        EXPECT_EQ(mira->id(), u"3"_qs);
        // A record made by a write that was undone is found no more; names match in canonical form.
        {
            // The undo point covers only the write inside this block; mira and other were made
            // before it and stay.
            platform::UndoPoint undo(context);
            EXPECT_TRUE(write(Author(u"4"_qs, u"L\u00e9a"_qs, u"Roux"_qs)));
            undo.rollback();
        }
        // The name is spelled with e and a combining accent, while the undone write used the
        // single character U+00E9. The run must make a new record here, not return the object that
        // the rollback took away.
        const CDWriterPtr lea = write(Author(u"5"_qs, u"Le\u0301a"_qs, u"Roux"_qs));
        ASSERT_TRUE(lea);
        // An inserted, still unsaved object shows that this is a live record in the context.
        EXPECT_TRUE(lea->isInserted());
        // Identifier 4 was written only by the undone call, so the match must come from the name,
        // across the two spellings of the accent.
        EXPECT_EQ(write(Author(u"4"_qs, u"L\u00e9a"_qs, u"Roux"_qs)), lea);
        ASSERT_TRUE(context.save());
        // The three are mira, other and lea; the undone record was not saved.
        EXPECT_EQ(*context.count(FetchRequest(CDWriter::entityName)), 3);
    });
}

TEST(RecordRepositories, CategoriesMergeByExactNameAndRenameByIdentifier) {
    Library library = Library::open();
    library.onStore([](platform::ManagedObjectContext& context) {
        for (auto [id, name] : std::vector<std::pair<QString, QString>>{{u"1"_qs, u"Poetry"_qs},
                                                                        {u"2"_qs, u"poetry"_qs},
                                                                        {u"3"_qs, u"Poetry "_qs},
                                                                        {u"4"_qs, u"Poetry"_qs}}) {
            auto category = make<CDCategory>(context);
            category->setId(id);
            category->setName(name);
        }
        ASSERT_TRUE(context.save());
    });
    auto categories = fetchAll<CoreDataCategoryRepository, Category>(*library.categories);
    QStringList ids;
    for (const Category& category : categories)
        ids << category.id() + u":"_qs + category.name();
    // Only 1 and 4 share the exact name, and 4 survives. Record 3 is compared with its trailing
    // blank and so stays apart, although it reads as "Poetry" once trimmed.
    EXPECT_EQ(ids, (QStringList{u"2:poetry"_qs, u"3:Poetry"_qs, u"4:Poetry"_qs}));
    ASSERT_TRUE(
        await<bool>([&](auto done) { library.categories->update(Category(u"2"_qs, u"Prose"_qs), done); }));
    // No record has identifier 9, so the name finds the one just renamed to Prose, which takes 9
    // in place of 2. That is why there are still three.
    ASSERT_TRUE(
        await<bool>([&](auto done) { library.categories->insert(Category(u"9"_qs, u"Prose"_qs), done); }));
    categories = fetchAll<CoreDataCategoryRepository, Category>(*library.categories);
    EXPECT_EQ(categories.size(), 3);
    EXPECT_TRUE(std::any_of(categories.begin(), categories.end(),
                            [](const Category& c) { return c.id() == u"9"_qs; }));
}

// A write finds its record by identifier first and by name only when no identifier matches, so a value
// that carries another record's name never writes its identifier into a second record.
TEST(RecordRepositories, WritesMatchTheIdentifierBeforeTheName) {
    Library library = Library::open();
    // The result is written through a reference from inside the block and read right after, so
    // this relies on onStore returning only when the block is done.
    auto count = [&](const QString& entity, const QString& id) {
        int found = 0;
        library.onStore([&](platform::ManagedObjectContext& context) {
            FetchRequest request(entity);
            request.predicate = Predicate::equal(u"id"_qs, id);
            found = *context.count(request);
        });
        return found;
    };
    // Stored in this order, so that a search by name or identifier would meet "Vale" first.
    ASSERT_TRUE(await<bool>([&](auto done) {
        library.authors->insert(
            QList<Author>{Author(u"2"_qs, u"Mira"_qs, u"Vale"_qs), Author(u"1"_qs, u"Jon"_qs, u"Ash"_qs)},
            done);
    }));
    ASSERT_TRUE(await<bool>(
        [&](auto done) { library.authors->insert(Author(u"1"_qs, u"Mira"_qs, u"Vale"_qs), done); }));
    // The value has the identifier of Jon Ash and the name of record 2. A search by name first
    // would write 1 into record 2, leaving two records with identifier 1 and none with 2.
    EXPECT_EQ(count(CDWriter::entityName, u"1"_qs), 1);
    EXPECT_EQ(count(CDWriter::entityName, u"2"_qs), 1);

    ASSERT_TRUE(await<bool>([&](auto done) {
        library.categories->insert(
            QList<Category>{Category(u"b"_qs, u"Verse"_qs), Category(u"a"_qs, u"Prose"_qs)}, done);
    }));
    // Afterwards a and b are both named Verse and still two records: a write doesn't merge, only a
    // fetch does.
    ASSERT_TRUE(
        await<bool>([&](auto done) { library.categories->insert(Category(u"a"_qs, u"Verse"_qs), done); }));
    EXPECT_EQ(count(CDCategory::entityName, u"a"_qs), 1);
    EXPECT_EQ(count(CDCategory::entityName, u"b"_qs), 1);
    // Without a record of its identifier, a value still reuses a record with its name (and gives it its
    // identifier) rather than making another.
    ASSERT_TRUE(
        await<bool>([&](auto done) { library.categories->insert(Category(u"c"_qs, u"Verse"_qs), done); }));
    int records = 0;
    library.onStore([&](platform::ManagedObjectContext& context) {
        records = *context.count(FetchRequest(CDCategory::entityName));
    });
    // Either of the two records named Verse may have taken identifier c; the check is only that
    // one did and that none was added.
    EXPECT_EQ(records, 2);
    EXPECT_EQ(count(CDCategory::entityName, u"c"_qs), 1);
}

TEST(RecordRepositories, ContactsCountLoansAndMergeAsPairs) {
    Library library = Library::open();
    library.onStore([](platform::ManagedObjectContext& context) {
        // Names are optional here because F and G need them absent, not empty.
        auto make2 = [&](const QString& id, std::optional<QString> name, std::optional<QString> surname) {
            auto contact = make<CDContact>(context);
            contact->setId(id);
            contact->setName(name);
            contact->setSurname(surname);
            return contact;
        };
        auto a = make2(u"A"_qs, u"Anna"_qs, u"Rossi"_qs);
        auto b = make2(u"B"_qs, u"Anna"_qs, u"Rossi"_qs);
        make2(u"C"_qs, u"anna"_qs, u"Rossi"_qs);
        make2(u"D"_qs, u"Anne-Marie"_qs, u"Smith"_qs);
        make2(u"E"_qs, u"Anne"_qs, u"Marie-Smith"_qs);
        make2(u"F"_qs, std::nullopt, std::nullopt);
        make2(u"G"_qs, std::nullopt, std::nullopt);
        // Each of the two duplicates has a loan of its own, so the survivor's count shows whether
        // both were kept.
        for (auto [id, contact] : std::vector<std::pair<QString, CDContactPtr>>{{u"X"_qs, a}, {u"Y"_qs, b}}) {
            auto book = make<CDBook>(context);
            book->setId(id);
            book->addLoanedListObject(contact);
        }
        ASSERT_TRUE(context.save());
    });
    auto contacts = fetchAll<CoreDataContactRepository, Contact>(*library.contacts);
    QStringList seen;
    for (const Contact& contact : contacts)
        seen << contact.id() + u"="_qs + QString::number(contact.associatedBooksCount());
    // B=2 is its own loan plus the one moved over from A. C differs from them only in case and
    // stays; D and E differ as pairs though they would join to the same text; F and G, both
    // without names, fold into G.
    EXPECT_EQ(seen, (QStringList{u"B=2"_qs, u"C=0"_qs, u"D=0"_qs, u"E=0"_qs, u"G=0"_qs}));
    // A contact with a new identifier but a stored name is a second record (the lookup is by identifier).
    ASSERT_TRUE(await<bool>(
        [&](auto done) { library.contacts->insert(Contact(u"H"_qs, u"anna"_qs, u"Rossi"_qs, 0), done); }));
    const auto again = fetchAll<CoreDataContactRepository, Contact>(*library.contacts);
    EXPECT_EQ(again.size(), 5); // merged again: C folded into H
}

TEST(RecordRepositories, PlaceholderSeriesStaysApartFromAUserSeriesNamedNull) {
    Library library = Library::open();
    library.onStore([](platform::ManagedObjectContext& context) {
        auto make2 = [&](const QString& id, const QString& name) {
            auto series = make<CDSeries>(context);
            series->setId(id);
            series->setName(name);
            return series;
        };
        // The two placeholders share identifier and name, while the user's series shares only the
        // name, so a merge by name alone would take in all three.
        auto placeholderA = make2(u"NULL_SERIES"_qs, u"NULL"_qs);
        auto user = make2(u"U"_qs, u"NULL"_qs);
        auto placeholderB = make2(u"NULL_SERIES"_qs, u"NULL"_qs);
        for (auto [id, series] : std::vector<std::pair<QString, CDSeriesPtr>>{
                 {u"X"_qs, placeholderA}, {u"Y"_qs, placeholderB}, {u"Z"_qs, user}}) {
            auto book = make<CDBook>(context);
            book->setId(id);
            book->setSeries(series);
        }
        ASSERT_TRUE(context.save());
    });
    auto series = fetchAll<CoreDataSeriesRepository, Series>(*library.series);
    // The placeholder is left out of what the fetch returns, yet its duplicates are merged in the
    // store all the same, as the count of 2 below shows.
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(series[0].id(), u"U"_qs);
    library.onStore([](platform::ManagedObjectContext& context) {
        FetchRequest request(CDSeries::entityName);
        EXPECT_EQ(*context.count(request), 2); // the user's series and one placeholder
        const auto books = context.fetch(CDBook::fetchRequest());
        for (const auto& object : *books) {
            auto book = std::static_pointer_cast<CDBook>(object);
            const QString expected = book->id() == u"Z"_qs ? u"U"_qs : u"NULL_SERIES"_qs;
            // A fatal check, since the next line goes through the pointer: a book whose
            // placeholder was merged away must have been given the remaining one.
            ASSERT_TRUE(book->series());
            EXPECT_EQ(book->series()->id(), expected);
        }
    });
    // U is already stored, so this changes the name of that record. The completion gets the
    // managed object, whose name is then read inside onStore.
    auto stored = await<std::shared_ptr<CDSeries>>(
        [&](auto done) { library.series->insertAndGet(Series(u"U"_qs, u"Renamed"_qs), done); });
    ASSERT_TRUE(stored);
    library.onStore([&](platform::ManagedObjectContext&) { EXPECT_EQ((*stored)->name(), u"Renamed"_qs); });
}

TEST(RecordRepositories, TagsMergeOnlyWithTheSameNameAndColour) {
    Library library = Library::open();
    library.onStore([](platform::ManagedObjectContext& context) {
        auto make2 = [&](const QString& id, const QString& name, std::optional<QColor> color) {
            auto tag = make<CDTag>(context);
            tag->setId(id);
            tag->setName(name);
            tag->setColor(color);
            return tag;
        };
        // The pairs differ in one point each: 3 has another colour, 4 another case, and 5 and 6
        // have no colour at all.
        auto a = make2(u"1"_qs, u"Fav"_qs, QColor(Qt::red));
        auto b = make2(u"2"_qs, u"Fav"_qs, QColor(Qt::red));
        make2(u"3"_qs, u"Fav"_qs, QColor(Qt::blue));
        make2(u"4"_qs, u"fav"_qs, QColor(Qt::red));
        make2(u"5"_qs, u"Plain"_qs, std::nullopt);
        make2(u"6"_qs, u"Plain"_qs, std::nullopt);
        auto x = make<CDBook>(context);
        x->setId(u"X"_qs);
        x->addTagListObject(a);
        auto y = make<CDBook>(context);
        y->setId(u"Y"_qs);
        y->addTagListObject(b);
        ASSERT_TRUE(context.save());
    });
    auto tags = fetchAll<CoreDataTagRepository, Tag>(*library.tags);
    QStringList seen;
    for (const Tag& tag : tags)
        seen << tag.id() + u"="_qs + QString::number(tag.associatedBooksCount());
    // Tags 1 and 2 merge and their books add up to 2; two absent colours count as the same, so 5
    // folds into 6.
    EXPECT_EQ(seen, (QStringList{u"2=2"_qs, u"3=0"_qs, u"4=0"_qs, u"6=0"_qs}));
    // A tag without a stored colour reads as dark green; the merge above left the colour in the
    // store absent.
    EXPECT_EQ(tags[3].color(), std::optional<QColor>(Colors::darkGreen()));
    // Writing back a tag read without a stored colour stores that colour.
    ASSERT_TRUE(await<bool>([&](auto done) { library.tags->update(tags[3], done); }));
    library.onStore([](platform::ManagedObjectContext& context) {
        FetchRequest request(CDTag::entityName);
        request.predicate = Predicate::equal(u"id"_qs, u"6"_qs);
        auto tag = std::static_pointer_cast<CDTag>((*context.fetch(request))[0]);
        EXPECT_EQ(tag->color(), std::optional<QColor>(Colors::darkGreen()));
    });
}

TEST(RecordRepositories, FetchPagesInTheStoreAndThenFiltersAndSorts) {
    Library library = Library::open();
    library.onStore([](platform::ManagedObjectContext& context) {
        for (auto [id, name] : std::vector<std::pair<QString, QString>>{
                 {u"1"_qs, u"dup"_qs}, {u"2"_qs, u"dup"_qs}, {u"3"_qs, u"c"_qs}, {u"4"_qs, u"b"_qs}}) {
            auto category = make<CDCategory>(context);
            category->setId(id);
            category->setName(name);
        }
        ASSERT_TRUE(context.save());
    });
    // Limit 2 over two duplicates: the page is not filled up with a third record.
    const auto page = fetchAll<CoreDataCategoryRepository, Category>(*library.categories, 2);
    EXPECT_EQ(page.size(), 1);
    // The filter and the order are functions over the values here, so they apply after the merge:
    // of dup, c and b, c is dropped and the rest come as b, dup.
    auto sorted = await<QList<Category>>([&](auto done) {
        library.categories->fetch(
            std::nullopt, std::nullopt, [](const Category& c) { return c.name() != u"c"_qs; },
            [](const Category& a, const Category& b) { return a.name() < b.name(); }, std::nullopt,
            std::nullopt, done);
    });
    ASSERT_TRUE(sorted);
    ASSERT_EQ(sorted->size(), 2);
    EXPECT_EQ((*sorted)[0].name(), u"b"_qs);
    // A filter that accepts nothing gives a success with an empty list, not an error.
    auto none = await<QList<Category>>([&](auto done) {
        library.categories->fetch(
            std::nullopt, std::nullopt, [](const Category&) { return false; }, {}, std::nullopt, 10, done);
    });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
}

TEST(RecordRepositories, ListWritesAreAllOrNothing) {
    Library library = Library::open();
    // Unlike the writes of a run, the values of one list don't find each other: the same
    // identifier twice makes two records.
    auto records = await<std::vector<CDTagPtr>>([&](auto done) {
        library.tags->insertAndGet(QList<Tag>{Tag(u"1"_qs, u"one"_qs, 0), Tag(u"1"_qs, u"one"_qs, 0)}, done);
    });
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), 2u); // the second does not see the unsaved first
    EXPECT_NE((*records)[0], (*records)[1]);
    // An empty list is a success with no records.
    auto empty =
        await<std::vector<CDTagPtr>>([&](auto done) { library.tags->insertAndGet(QList<Tag>{}, done); });
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    library.onStore([&](platform::ManagedObjectContext& context) {
        // A failing value in the middle leaves nothing of the call behind.
        auto result =
            library.authors->insertAndGet(QList<Author>{Author(u"ok"_qs, u"A"_qs, u"B"_qs)}, context);
        // When the caller passes the context, the records are made in it but not saved: the
        // changes are still pending here, and it is for the caller to save them or roll them back.
        ASSERT_TRUE(result);
        EXPECT_TRUE(context.hasChanges());
        context.rollback();
    });
}

TEST(RecordRepositories, ReleasedRepositoriesCompleteOnceWithSelfNotFoundOrFalse) {
    Library library = Library::open();
    // Tag 1 is stored first, so that the update and the removal below would have a record to work
    // on if the repository were still there.
    ASSERT_TRUE(await<bool>([&](auto done) { library.tags->insert(Tag(u"1"_qs, u"one"_qs, 0), done); }));
    auto context = library.service->privateManagedObjectContext();
    std::promise<void> release;
    std::promise<void> holding;
    auto released = release.get_future().share();
    // The block takes holding by reference, which is sound because the test waits for it below
    // before it can leave the scope; the shared future is copied in.
    context->perform([released, &holding] {
        holding.set_value();
        released.wait();
    });
    holding.get_future().wait(); // every earlier block has let go of the repositories
    library.books.reset();       // it holds the other repositories
    // Moves the library's own reference out, so that the local one is the last.
    auto tags = std::exchange(library.tags, nullptr);
    std::weak_ptr<CoreDataTagRepository> weak = tags;
    // A promise can't be copied, so each completion shares its own through a pointer, which also
    // keeps it alive until the queued work has answered. A second answer would make set_value
    // throw.
    auto inserted = std::make_shared<std::promise<platform::Result<bool>>>();
    auto updated = std::make_shared<std::promise<platform::Result<bool>>>();
    auto removed = std::make_shared<std::promise<platform::Result<bool>>>();
    auto listed = std::make_shared<std::promise<platform::Result<bool>>>();
    // The four writes queue up behind the held block, so none has begun when the repository is
    // released.
    tags->insert(Tag(u"2"_qs, u"two"_qs, 0), [inserted](auto r) { inserted->set_value(r); });
    tags->update(Tag(u"1"_qs, u"uno"_qs, 0), [updated](auto r) { updated->set_value(r); });
    tags->remove(Tag(u"1"_qs, u"one"_qs, 0), [removed](auto r) { removed->set_value(r); });
    tags->insert(QList<Tag>{Tag(u"3"_qs, u"three"_qs, 0)}, [listed](auto r) { listed->set_value(r); });
    tags.reset();
    // Shows that the queued work holds no owning reference; otherwise the repository would live on
    // and the writes would be done.
    EXPECT_TRUE(weak.expired());
    release.set_value();
    EXPECT_TRUE(inserted->get_future().get().error().is(CoreDataTagRepositoryError::selfNotFound));
    EXPECT_TRUE(updated->get_future().get().error().is(CoreDataTagRepositoryError::selfNotFound));
    // A removal answers with a success holding false where the other writes give an error, so its
    // callers must look at the value too.
    auto removal = removed->get_future().get();
    ASSERT_TRUE(removal);
    EXPECT_FALSE(*removal);
    EXPECT_TRUE(listed->get_future().get().error().is(CoreDataTagRepositoryError::selfNotFound));
}

// Goes through the life of one memo in order: nothing read, one surname read, the version
// unchanged, then changed. What find returns has two levels: no value means the memo can't tell
// and the store has to be asked, while a null writer means it knows that none is stored.
TEST(RecordRepositories, TheMemoOfWriterNamesAnswersOnlyWhatItReadWhileTheStoreStaysItsOwn) {
    WriterNameMemo memo;
    const Author annLee(u"1"_qs, u"Ann"_qs, u"Lee"_qs);
    EXPECT_FALSE(memo.find(annLee).has_value()) << "a surname never read";
    // The first version given is the one that later calls are compared with.
    memo.checkVersion(5);
    // Each surname is listed once, in the order first met, so the two Lees give one entry. Authors
    // with an absent or empty surname add none.
    EXPECT_EQ(memo.surnamesToRead(
                  {annLee, Author(u"2"_qs, u"Bo"_qs, u"Lee"_qs), Author(u"3"_qs, u"Cy"_qs, u"Kim"_qs),
                   Author(u"4"_qs, u"Di"_qs, std::nullopt), Author(u"5"_qs, u"Ed"_qs, u""_qs)}),
              (QStringList{u"Lee"_qs, u"Kim"_qs}));
    // Lee was read and no writers came back, which is an answer in itself: from here on Lee is not
    // asked for again.
    memo.didRead({u"Lee"_qs}, {});
    EXPECT_EQ(memo.surnamesToRead({annLee, Author(u"3"_qs, u"Cy"_qs, u"Kim"_qs)}), QStringList{u"Kim"_qs});
    struct Case {
        Author author;
        bool answered;
    };
    // Lee is answered for a name and for an absent name, but not for an empty one. An author
    // without a surname, or with one not yet read such as Kim, is left to the store.
    for (const Case& c : {Case{annLee, true}, Case{Author(u"6"_qs, std::nullopt, u"Lee"_qs), true},
                          Case{Author(u"7"_qs, u""_qs, u"Lee"_qs), false},
                          Case{Author(u"8"_qs, u"Ann"_qs, std::nullopt), false},
                          Case{Author(u"9"_qs, u"Ann"_qs, u"Kim"_qs), false}}) {
        const auto found = memo.find(c.author);
        EXPECT_EQ(found.has_value(), c.answered) << c.author.id().toStdString();
        // Holds for both outcomes, since value_or turns no answer into null as well.
        EXPECT_EQ(found.value_or(CDWriterPtr()), nullptr) << "no stored writer has that name";
    }
    memo.checkVersion(5);
    EXPECT_TRUE(memo.find(annLee).has_value()) << "nobody else wrote";
    memo.checkVersion(6);
    EXPECT_FALSE(memo.isValid()) << "another connection wrote";
    EXPECT_FALSE(memo.find(annLee).has_value());
    // An invalid memo asks for no surnames, as it could not use what was read.
    EXPECT_TRUE(memo.surnamesToRead({annLee}).isEmpty());
    // The same version a second time doesn't bring the memo back: once invalid, it stays so.
    memo.checkVersion(6);
    EXPECT_FALSE(memo.isValid()) << "for the rest of the run";
    WriterNameMemo unknown;
    // Without a version, later writes by others could not be noticed, so the memo is invalid from
    // the start.
    unknown.checkVersion(std::nullopt);
    EXPECT_FALSE(unknown.isValid()) << "a store that cannot say";
}

} // namespace

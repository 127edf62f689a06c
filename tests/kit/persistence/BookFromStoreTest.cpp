/*
 * Checks what a stored book record looks like once it is read as a Book and as a BookLite. Most
 * tests pass a fill callback to readBack, which saves one record through the fixture's library,
 * reads it through a second library on the same store and hands back both forms. The expectations
 * then run outside the store callbacks, after the reading library is gone. The identity test works
 * directly on the fixture's library instead, because it needs two records with one id side by
 * side.
 */
#include "PersistenceTestSupport.h"

#include "kit/model/Colors.h"
#include "kit/model/ImageHelpers.h"
#include "kit/persistence/BookLite.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "platform/core/Clock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <mutex>

#include <optional>

using namespace shelvara;
using namespace persistencetest;

namespace {

// The cast is unchecked: it relies on the model creating a T for the entity that T::entityName
// names.
template <class T> std::shared_ptr<T> make(platform::ManagedObjectContext& context) {
    return std::static_pointer_cast<T>(context.insertNewObject(*context.entityDescription(T::entityName)));
}

QStringList surnames(const QList<Author>& authors) {
    QStringList out;
    for (const Author& author : authors)
        out << author.surname().value_or(u"<none>"_qs);
    return out;
}

// Keeps the order of the list, since the tests compare order as well as content.
QStringList names(const QList<Category>& categories) {
    QStringList out;
    for (const Category& category : categories)
        out << category.name();
    return out;
}

QStringList names(const QList<Tag>& tags) {
    QStringList out;
    for (const Tag& tag : tags)
        out << tag.name();
    return out;
}

// A stored book with related records, read back in another context, as Book and as BookLite.
class BookFromStore : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test works through a library
    // object that another one opened.
    void SetUp() override { library = Library::open(); }

    // `readerOpenFirst`: the reading program has the library open before the book is stored (its open does
    // not see the book), as when an older build stores it meanwhile.
    std::pair<Book, BookLite>
    readBack(const std::function<void(platform::ManagedObjectContext&, CDBook&)>& fill,
             bool readerOpenFirst = false) {
        // Left empty unless asked for, because the moment of opening matters: a library opened
        // after the save works on the book as it opens, one opened before it does not.
        std::optional<Library> reader;
        if (readerOpenFirst)
            reader = library.sibling();
        library.onStore([&](platform::ManagedObjectContext& context) {
            auto book = make<CDBook>(context);
            book->setId(u"B"_qs);
            book->setState(u"BOOKSHELF"_qs);
            book->setCreatedAt(platform::Clock::now());
            book->setUpdatedAt(platform::Clock::now());
            // Runs after the defaults above and before the save, so a test can override them, and
            // the records it adds are saved together with the book.
            fill(context, *book);
            ASSERT_TRUE(context.save());
        });
        Library other = reader ? *reader : library.sibling();
        // Optionals let both values be built inside the callback, where the record is at hand, and
        // be returned after it.
        std::optional<Book> full;
        std::optional<BookLite> lite;
        other.onStore([&](platform::ManagedObjectContext& context) {
            // Fetches without a predicate and takes the first row, so a fill callback must not
            // insert a second CDBook.
            auto rows = *context.fetch(CDBook::fetchRequest());
            auto& record = static_cast<CDBook&>(*rows.front());
            full = Book(record, nullptr);
            lite = BookLite(record);
        });
        return {*full, *lite};
    }

    Library library;
};

TEST_F(BookFromStore, AttributesCopyAsStored) {
    const QDateTime released = QDateTime::fromString(u"2001-02-03T04:05:06Z"_qs, Qt::ISODate);
    auto [book, lite] = readBack([&](platform::ManagedObjectContext&, CDBook& record) {
        record.setTitle(u" Title "_qs);
        record.setIsbn13(u"9780000000000"_qs);
        record.setReleaseDate(released);
        record.setBookDescription(u"About"_qs);
        record.setGoogleBookUrl(u"https://books.example/x"_qs);
        record.setAverageRating(0);
        record.setPageCount(0);
        record.setReadStatus(u"reading"_qs);
        record.setLocalImage(QByteArray("jpeg"));
        record.setLanguage(u"it"_qs);
    });
    EXPECT_EQ(book.id, u"B"_qs);
    EXPECT_EQ(book.title, std::optional<QString>(u" Title "_qs)); // not trimmed
    EXPECT_EQ(book.isbn13, std::optional<QString>(u"9780000000000"_qs));
    EXPECT_EQ(book.releaseDate, std::optional<QDateTime>(released));
    EXPECT_EQ(book.description, std::optional<QString>(u"About"_qs));
    EXPECT_EQ(book.googleBookUrlString, std::optional<QString>(u"https://books.example/x"_qs));
    EXPECT_EQ(book.averageRating, std::optional<double>(0)); // 0 is present
    EXPECT_FALSE(book.pageCount.has_value());                // 0 pages is absent
    // The stored text "BOOKSHELF", set by readBack, reads as BookState::library.
    EXPECT_EQ(book.state, BookState::library);
    EXPECT_EQ(book.readStatus, ReadStatus::reading);
    // The bytes come back undecoded: the four letters "jpeg" are no picture, yet they are returned
    // as stored.
    EXPECT_EQ(book.localImage(), std::optional<QByteArray>(QByteArray("jpeg")));
    EXPECT_EQ(book.language, std::optional<QString>(u"it"_qs));
    EXPECT_TRUE(book.quoteList.isEmpty());
    EXPECT_TRUE(book.tagList.isEmpty());
    EXPECT_FALSE(book.series.has_value());
    EXPECT_FALSE(book.loaned.has_value());
    EXPECT_EQ(lite.averageRating(), std::optional<double>(0));
    EXPECT_FALSE(lite.pageCount().has_value());
    EXPECT_EQ(lite.description(), std::optional<QString>(u"About"_qs));
}

// Stored cover bytes that are no picture: every cover getter shows the generated cover, never an empty image.
TEST_F(BookFromStore, StoredCoverThatIsNoPictureShowsThePlaceholder) {
    auto [book, lite] = readBack([](platform::ManagedObjectContext&, CDBook& record) {
        record.setTitle(u"Title"_qs);
        record.setLocalImage(QByteArray("not a picture"));
    });
    const QRectF frame(0, 0, 100, 150);
    // Drawn from the same frame and title as the getters use, so one pixel near the corner can be
    // compared below.
    const QImage expected = *ImageHelpers::bookCoverPlaceholder(frame, book.title);
    using Getter = void (Book::*)(const QSizeF&, const QRectF&, Book::ImageCompletion) const;
    for (Getter getter : {&Book::getImageOrPlaceholder, &Book::getThumbnailImageOrPlaceholder,
                          &Book::getImage, &Book::getThumbnailImage}) {
        // The completion may run on another thread, and even after a timed-out wait has ended the
        // test. It therefore shares ownership of the mutex and the answer instead of referring to
        // locals.
        auto mutex = std::make_shared<std::mutex>();
        auto answer = std::make_shared<std::optional<Book::ImageResult>>();
        (book.*getter)(frame.size(), frame, [mutex, answer](Book::ImageResult result) {
            std::lock_guard lock(*mutex);
            *answer = std::move(result);
        });
        ASSERT_TRUE(testsupport::waitUntil([&] {
            std::lock_guard lock(*mutex);
            return answer->has_value();
        }));
        std::lock_guard lock(*mutex);
        // The outer optional says that the completion ran, this inner check that it brought a
        // picture.
        ASSERT_TRUE(answer->value().has_value());
        const QImage& picture = answer->value()->second;
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixelColor(1, 1).rgb(), expected.pixelColor(1, 1).rgb());
    }
}

// The reader is opened first here; opened after the save, it would find the names already moved
// into records and the lists would not be what is read.
TEST_F(BookFromStore, LegacyNameListsAreReadWhenTheRelationshipsAreEmpty) {
    // (The next open moves the lists into records.)
    auto [book, lite] = readBack(
        [](platform::ManagedObjectContext&, CDBook& record) {
            record.setAuthorList(QStringList{u"Zivadod Zad"_qs, u"Zuzeda"_qs, u" Zad"_qs, u"Tab\t"_qs});
            record.setCategories(QStringList{u"Poetry"_qs, u"Art"_qs});
        },
        true);
    ASSERT_EQ(book.authorList.size(), 4);
    // By surname: "Tab\t" has no space, so it is a surname, kept untrimmed; " Zad" has an empty name.
    EXPECT_EQ(surnames(book.authorList), (QStringList{u"Tab\t"_qs, u"Zad"_qs, u"Zad"_qs, u"Zuzeda"_qs}));
    // The two Zads tie on surname and come out in stored order, "Zivadod Zad" before " Zad".
    EXPECT_EQ(book.authorList[1].name(), std::optional<QString>(u"Zivadod"_qs));
    // A leading space gives an empty name, while a text with no space, such as "Zuzeda", gives no
    // name at all.
    EXPECT_EQ(book.authorList[2].name(), std::optional<QString>(u""_qs));
    EXPECT_FALSE(book.authorList[3].name().has_value());
    EXPECT_NE(book.authorList[1].id(), book.authorList[2].id());
    EXPECT_EQ(names(book.categoryList), (QStringList{u"Poetry"_qs, u"Art"_qs})); // stored order kept
    EXPECT_EQ(names(lite.categoryList()), (QStringList{u"Poetry"_qs, u"Art"_qs}));
}

TEST_F(BookFromStore, RelatedRecordsInDisplayOrder) {
    auto [book, lite] = readBack([](platform::ManagedObjectContext& context, CDBook& record) {
        // With writers linked, the legacy list is not read: this name is missing from the three
        // authors expected below.
        record.setAuthorList(QStringList{u"Ignored Name"_qs});
        // An invalid QVariant stands for a surname that is not set.
        for (auto [name, surname] : std::vector<std::pair<QVariant, QVariant>>{
                 {u"Sam"_qs, u"smith"_qs}, {u"Ann"_qs, u"Adams"_qs}, {u"  Nobody "_qs, QVariant()}}) {
            auto writer = make<CDWriter>(context);
            writer->setId(name.toString());
            writer->setName(name.toString());
            writer->setSurname(surname.isValid() ? std::optional<QString>(surname.toString()) : std::nullopt);
            record.addAuthorsObject(writer);
        }
        for (const QString& name : {u"Poetry"_qs, u"Art"_qs}) {
            auto category = make<CDCategory>(context);
            category->setId(name);
            category->setName(name);
            record.addCategoryListObject(category);
        }
        for (const QString& name : {u"Tag 10"_qs, u"tag 2"_qs, u"Alpha"_qs}) {
            auto tag = make<CDTag>(context);
            tag->setId(name);
            tag->setName(name);
            if (name == u"Alpha"_qs)
                tag->setColor(QColor(Qt::red));
            record.addTagListObject(tag);
        }
        auto series = make<CDSeries>(context);
        series->setId(u"S"_qs);
        series->setName(u"Saga"_qs);
        record.setSeries(series);
        auto contact = make<CDContact>(context);
        contact->setId(u"C"_qs);
        contact->setName(u"Anna"_qs);
        record.addLoanedListObject(contact);
    });
    // The writer without a surname comes first although it was added last.
    EXPECT_EQ(surnames(book.authorList), (QStringList{u"<none>"_qs, u"Adams"_qs, u"smith"_qs}));
    EXPECT_EQ(book.authorList[0].name(), std::optional<QString>(u"Nobody"_qs)); // trimmed
    // Linked categories are sorted by name, unlike the legacy list, which keeps Poetry before Art.
    EXPECT_EQ(names(book.categoryList), (QStringList{u"Art"_qs, u"Poetry"_qs}));
    // Case is ignored and numbers compare by value: 2 comes before 10, where a character
    // comparison would put "Tag 10" first because 1 is less than 2.
    EXPECT_EQ(names(book.tagList), (QStringList{u"Alpha"_qs, u"tag 2"_qs, u"Tag 10"_qs}));
    EXPECT_EQ(book.tagList[0].color(), std::optional<QColor>(QColor(Qt::red)));
    // A tag stored without a colour reads as dark green.
    EXPECT_EQ(book.tagList[1].color(), std::optional<QColor>(Colors::darkGreen()));
    EXPECT_EQ(book.tagList[1].associatedBooksCount(), 1);
    ASSERT_TRUE(book.series.has_value());
    EXPECT_EQ(book.series->name(), u"Saga"_qs);
    ASSERT_TRUE(book.loaned.has_value());
    EXPECT_EQ(book.loaned->id(), u"C"_qs);
    EXPECT_EQ(book.loaned->associatedBooksCount(), 1);
    EXPECT_EQ(surnames(lite.authorList()), surnames(book.authorList));
    EXPECT_EQ(names(lite.tagList()), names(book.tagList));
    EXPECT_EQ(lite.series(), book.series);
}

// The record is linked to a real series row, yet both forms must report no series.
TEST_F(BookFromStore, PlaceholderSeriesReadsAsNone) {
    auto [book, lite] = readBack([](platform::ManagedObjectContext& context, CDBook& record) {
        auto series = make<CDSeries>(context);
        series->setId(u"NULL_SERIES"_qs);
        series->setName(u"NULL"_qs);
        record.setSeries(series);
    });
    EXPECT_FALSE(book.series.has_value());
    EXPECT_FALSE(lite.series().has_value());
}

TEST_F(BookFromStore, LightBooksCompareByIdentityFieldsOnly) {
    library.onStore([](platform::ManagedObjectContext& context) {
        for (const QString& status : {u"read"_qs, u"reading"_qs}) {
            auto book = make<CDBook>(context);
            // Records sharing an id stay apart until the store is next opened, which folds them.
            // That is why this test does not go through readBack.
            book->setId(u"same"_qs);
            book->setTitle(u"Title"_qs);
            book->setReadStatus(status);
        }
        ASSERT_TRUE(context.save());
        auto rows = *context.fetch(CDBook::fetchRequest());
        BookLite first(static_cast<CDBook&>(*rows[0]));
        BookLite second(static_cast<CDBook&>(*rows[1]));
        // Shows that the two really differ, without which the equality below would prove nothing.
        EXPECT_NE(first.readStatus(), second.readStatus());
        EXPECT_EQ(first, second);
        // Equal values must hash alike, or QSet and QHash would treat them as different keys.
        EXPECT_EQ(qHash(first), qHash(second));
        // The title does count: the id is still the same, and this change alone makes the books
        // unequal.
        static_cast<CDBook&>(*rows[1]).setTitle(u"Other"_qs);
        EXPECT_FALSE(first == BookLite(static_cast<CDBook&>(*rows[1])));
    });
}

} // namespace

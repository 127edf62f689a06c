/*
 * Checks the typed accessors of the stored entities against the raw values beneath them, and the
 * conversion of colours to bytes and back. Objects are inserted into a library's context and used
 * inside onStore. Most of these checks never save, since they concern only what a setter leaves
 * for the getters to find. The colour test does save, and reads the tag back through a second
 * library object on the same store.
 */
#include "PersistenceTestSupport.h"

#include "kit/model/Colors.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "kit/persistence/LibraryModel.h"
#include "kit/persistence/UIColorValueTransformer.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace shelvara;
using namespace persistencetest;

namespace {

// Returns a book that is inserted but not saved. It belongs to the given context, so it should be
// used only inside the block that received that context.
std::shared_ptr<CDBook> newBook(platform::ManagedObjectContext& context) {
    return std::static_pointer_cast<CDBook>(
        context.insertNewObject(*context.entityDescription(CDBook::entityName)));
}

TEST(StoredEntities, TheModelHasTheSevenEntitiesWithInverses) {
    const auto model = LibraryModel::shared();
    // The count and the seven distinct names together leave room for no other entity, so adding
    // one to the model means changing both.
    ASSERT_EQ(model->entityCount(), 7);
    for (const QString& name : {u"CDBook"_qs, u"CDWriter"_qs, u"CDCategory"_qs, u"CDSeries"_qs, u"CDTag"_qs,
                                u"CDContact"_qs, u"CDProgress"_qs})
        EXPECT_NE(model->entity(name), nullptr) << name.toStdString();
    const auto* book = model->entity(u"CDBook"_qs);
    // A fixed count, so adding or removing an attribute fails here until the number is brought
    // into line.
    EXPECT_EQ(book->attributes().size(), 29u);
    // Looking up by the class's key constant and comparing the name found shows that the constant
    // and the model agree.
    EXPECT_EQ(book->attribute(CDBook::languageKey).name, u"language"_qs);
    EXPECT_EQ(book->relationship(CDBook::loanedListKey).name, u"loanedList"_qs);
    EXPECT_FALSE(book->relationship(CDBook::seriesKey).toMany);
}

TEST(StoredEntities, TypedViewsOfStateReadStatusAndLegacyLists) {
    Library library = Library::open();
    library.onStore([](platform::ManagedObjectContext& context) {
        auto book = newBook(context);
        // The text must match exactly, including case: BOOKSHELF gives library, while bookshelf,
        // SHELF and the empty text all give none. Unknown text is never an error. Note that the
        // stored word for library is BOOKSHELF.
        const std::vector<std::pair<QString, BookState>> states = {{u"NONE"_qs, BookState::none},
                                                                   {u"WISHLIST"_qs, BookState::wishlist},
                                                                   {u"BOOKSHELF"_qs, BookState::library},
                                                                   {u"SHELF"_qs, BookState::none},
                                                                   {u""_qs, BookState::none},
                                                                   {u"bookshelf"_qs, BookState::none}};
        for (const auto& [raw, state] : states) {
            book->setState(raw);
            EXPECT_EQ(book->bookState(), state) << raw.toStdString();
        }
        // The typed setter writes the raw word, so the two views cannot drift apart.
        book->setBookState(BookState::wishlist);
        EXPECT_EQ(book->state(), u"WISHLIST"_qs);

        // Read status falls back to the legacy flag when the text is absent or unknown.
        book->setRead(true);
        book->setReadStatus(std::nullopt);
        EXPECT_EQ(book->bookReadStatus(), ReadStatus::read);
        // READ in capitals is not a known status, so the flag decides. With the flag true this
        // looks the same as a match; turning the flag off below changes the answer to toRead and
        // so proves the fallback.
        book->setReadStatus(u"READ"_qs);
        EXPECT_EQ(book->bookReadStatus(), ReadStatus::read);
        book->setRead(false);
        EXPECT_EQ(book->bookReadStatus(), ReadStatus::toRead);
        book->setRead(true);
        // A known text wins over the flag: the flag is still true, which alone would give read,
        // yet the status is reading.
        book->setBookReadStatus(ReadStatus::reading);
        EXPECT_EQ(book->bookReadStatus(), ReadStatus::reading);
        EXPECT_TRUE(book->read());
        EXPECT_EQ(book->readStatus(), std::optional<QString>(u"reading"_qs));

        // The older accessor shows the list set here. Setting through it does not store the new
        // list, though: after Other is passed in, authorList has no value at all. Categories are
        // likewise cleared, there by passing no value.
        book->setAuthorList(QStringList{u"Anna Rossi"_qs});
        EXPECT_EQ(book->_deprecatedAuthors(), std::optional<QStringList>(QStringList{u"Anna Rossi"_qs}));
        book->set_deprecatedAuthors(QStringList{u"Other"_qs});
        EXPECT_FALSE(book->authorList().has_value());
        book->setCategories(QStringList{u"Poetry"_qs});
        book->set_deprecatedCategories(std::nullopt);
        EXPECT_FALSE(book->categories().has_value());
    });
}

TEST(StoredEntities, WriterDisplayNames) {
    Library library = Library::open();
    library.onStore([](platform::ManagedObjectContext& context) {
        auto writer = std::static_pointer_cast<CDWriter>(
            context.insertNewObject(*context.entityDescription(CDWriter::entityName)));
        // A part that is absent brings no separator, so a surname alone comes back without a space
        // on either side.
        writer->setSurname(u"Verdi"_qs);
        EXPECT_EQ(writer->completeSurnameName(), u"Verdi"_qs);
        EXPECT_EQ(writer->completeNameSurname(), u"Verdi"_qs);
        writer->setName(u"Anna"_qs);
        EXPECT_EQ(writer->completeSurnameName(), u"Verdi Anna"_qs);
        EXPECT_EQ(writer->completeNameSurname(), u"Anna Verdi"_qs);
        // An empty surname is not an absent one: the space is still added, giving a space followed
        // by Anna. Only when both parts are absent is the result empty.
        writer->setSurname(u""_qs);
        EXPECT_EQ(writer->completeSurnameName(), u" Anna"_qs);
        writer->setName(std::nullopt);
        writer->setSurname(std::nullopt);
        EXPECT_EQ(writer->completeSurnameName(), QString());
    });
}

TEST(StoredEntities, TagColoursReadBackAsTheSameColour) {
    UIColorValueTransformer transformer;
    // The colours differ in how they are specified, and QColor's equality compares the
    // specification as well as the components. Bytes holding only 8-bit RGB would not do: 0.1 is
    // kept as about 6554 of 65535, while 8-bit values expand to multiples of 257, the nearest
    // being 6425 and 6682. The HSV colour would come back as RGB and also differ.
    for (const QColor& color : {QColor(0x2E, 0x6B, 0x3A), QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.4f),
                                QColor::fromHsv(200, 40, 90), QColor(Qt::transparent)}) {
        const QVariant back =
            transformer.reverseTransformedValue(transformer.transformedValue(QVariant::fromValue(color)));
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(back.value<QColor>(), color);
    }
    // Input that cannot be converted is reported through the QVariant: null for a value that is no
    // colour, and invalid for bytes that hold none, empty bytes included. No substitute colour
    // such as black is returned.
    EXPECT_TRUE(transformer.transformedValue(QVariant(u"not a colour"_qs)).isNull());
    EXPECT_FALSE(transformer.reverseTransformedValue(QByteArray("#FF00FF00")).isValid());
    EXPECT_FALSE(transformer.reverseTransformedValue(QByteArray("SVCOLOR1garbage")).isValid());
    EXPECT_FALSE(transformer.reverseTransformedValue(QByteArray()).isValid());

    Library library = Library::open();
    const QColor pink = QColor::fromRgbF(0.9f, 0.3f, 0.5f);
    library.onStore([&](platform::ManagedObjectContext& context) {
        auto tag = std::static_pointer_cast<CDTag>(
            context.insertNewObject(*context.entityDescription(CDTag::entityName)));
        tag->setId(u"T"_qs);
        tag->setName(u"T"_qs);
        tag->setColor(pink);
        ASSERT_TRUE(context.save());
    });
    // Reading through a second library object makes the colour come from the store and not from
    // the tag still in the first context's memory.
    Library other = library.sibling();
    other.onStore([&](platform::ManagedObjectContext& context) {
        auto tags = *context.fetch(CDTag::fetchRequest());
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_EQ(std::static_pointer_cast<CDTag>(tags[0])->color(), std::optional<QColor>(pink));
    });
}

} // namespace

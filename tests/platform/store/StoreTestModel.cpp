/*
 * Builds the book library model that the store tests run on and opens real store files with it.
 * makeModel() describes the entities, openStoreAt() puts a coordinator with a new model on a path
 * and hangs a context on it, and openStore() and sibling() only choose the path. Tests then work
 * through on(), which runs their block on the context's queue, and insertBook() fills a valid row
 * there.
 */
#include "StoreTestModel.h"

#include "platform/core/Fatal.h"
#include "platform/store/ValueTransformer.h"
#include "support/TestEnvironment.h"

#include <QColor>

namespace storetest {

using namespace platform;

namespace {

// Stores a colour as "#AARRGGBB" text bytes; anything else reads as absent.
class HexColorTransformer : public ValueTransformer {
public:
    // Writes the value's text unchecked; the form is tested only on the way back.
    QByteArray transformedValue(const QVariant& value) const override {
        if (!value.isValid())
            return {};
        return value.toString().toUtf8();
    }
    QVariant reverseTransformedValue(const QByteArray& data) const override {
        const QString text = QString::fromUtf8(data);
        // The nine characters are '#' and eight more: "#FF102030" is accepted, while "#102030" has
        // seven and gives an invalid value.
        if (!text.startsWith(QLatin1Char('#')) || text.size() != 9)
            return {};
        // The result is a variant holding text, not a QColor.
        return text;
    }
};

} // namespace

std::shared_ptr<const ObjectModel> makeModel(bool withExtraAttribute) {
    ValueTransformer::setValueTransformer(std::make_shared<HexColorTransformer>(),
                                          QStringLiteral("HexColor"));
    auto model = std::make_shared<ObjectModel>();
    EntityDescription book(QStringLiteral("Book"));
    // The order must match BookKeys::Attribute, because tests address values by index: id is 0 and
    // color is 9. An attribute put in the middle would shift the ones after it.
    book.attribute(QStringLiteral("id"), AttributeType::string, false)
        .attribute(QStringLiteral("title"), AttributeType::string)
        .attribute(QStringLiteral("state"), AttributeType::string, false)
        .attribute(QStringLiteral("createdAt"), AttributeType::date)
        .attribute(QStringLiteral("rating"), AttributeType::doubleType, false)
        .attribute(QStringLiteral("pages"), AttributeType::integer64, false)
        .attribute(QStringLiteral("read"), AttributeType::boolean, false)
        .attribute(QStringLiteral("cover"), AttributeType::binary)
        .attribute(QStringLiteral("quotes"), AttributeType::stringList)
        .attribute(QStringLiteral("color"), AttributeType::transformable, true, QStringLiteral("HexColor"));
    // Added last, so it takes index 10 and the BookKeys values hold with or without it.
    if (withExtraAttribute)
        book.attribute(QStringLiteral("language"), AttributeType::string);
    // Relationships are indexed separately, in the order of BookKeys::Relationship. The last
    // argument names the relationship on the other entity that leads back here, so the two
    // declarations must agree.
    book.toMany(QStringLiteral("authors"), QStringLiteral("Author"), QStringLiteral("books"))
        .toMany(QStringLiteral("tags"), QStringLiteral("Tag"), QStringLiteral("books"))
        .toOne(QStringLiteral("series"), QStringLiteral("Series"), QStringLiteral("books"))
        .index({QStringLiteral("id")})
        .index({QStringLiteral("state"), QStringLiteral("title")});
    model->addEntity(std::move(book));
    EntityDescription author(QStringLiteral("Author"));
    author.attribute(QStringLiteral("id"), AttributeType::string, false)
        .attribute(QStringLiteral("name"), AttributeType::string)
        .attribute(QStringLiteral("surname"), AttributeType::string)
        .toMany(QStringLiteral("books"), QStringLiteral("Book"), QStringLiteral("authors"))
        .index({QStringLiteral("id")});
    model->addEntity(std::move(author));
    EntityDescription tag(QStringLiteral("Tag"));
    tag.attribute(QStringLiteral("id"), AttributeType::string, false)
        .attribute(QStringLiteral("name"), AttributeType::string, false)
        .toMany(QStringLiteral("books"), QStringLiteral("Book"), QStringLiteral("tags"));
    model->addEntity(std::move(tag));
    EntityDescription series(QStringLiteral("Series"));
    series.attribute(QStringLiteral("id"), AttributeType::string, false)
        .attribute(QStringLiteral("name"), AttributeType::string, false)
        .toMany(QStringLiteral("books"), QStringLiteral("Book"), QStringLiteral("series"));
    model->addEntity(std::move(series));
    // Book names Author, Tag and Series before they are added, so this comes after the last
    // entity.
    model->finish();
    return model;
}

Store openStoreAt(const QString& path, bool remoteChanges, bool withExtraAttribute) {
    Store store;
    store.path = path;
    store.coordinator = std::make_shared<PersistentStoreCoordinator>(makeModel(withExtraAttribute));
    StoreDescription description(path);
    description.remoteChangeNotifications = remoteChanges;
    auto added = store.coordinator->addPersistentStore(description);
    // A store that cannot be opened is a broken test setup, so it goes to fatalError() instead of
    // back to the caller. Tests that expect a refusal call addPersistentStore() themselves.
    if (!added)
        fatalError("StoreTestModel", added.error().description());
    store.context = std::make_shared<ManagedObjectContext>();
    store.context->setPersistentStoreCoordinator(store.coordinator);
    return store;
}

Store openStore(bool remoteChanges) {
    return openStoreAt(testsupport::makeTempDir() + QStringLiteral("/library.sqlite"), remoteChanges);
}

Store Store::sibling(bool remoteChanges) const {
    // Uses the default model, without the language attribute, whichever model this store was
    // opened with.
    return openStoreAt(path, remoteChanges);
}

void on(const Store& store, const std::function<void()>& block) {
    // Because the call waits, blocks can capture the caller's locals by reference and leave
    // results in them.
    store.context->performAndWait(block);
}

// Call it on the context's queue, as inside on(). It does not save: the caller does, and can set
// more values first.
ManagedObjectPtr insertBook(ManagedObjectContext& context, const QString& id, const QString& title) {
    auto book = context.insertNewObject(*context.entityDescription(QStringLiteral("Book")));
    book->setValue(BookKeys::id, id);
    book->setValue(BookKeys::title, title);
    // This and the values below fill the remaining attributes that makeModel() declares with
    // false; createdAt, cover, quotes and color stay unset.
    book->setValue(BookKeys::state, QStringLiteral("BOOKSHELF"));
    book->setValue(BookKeys::rating, 0.0);
    book->setValue(BookKeys::pages, qint64(0));
    book->setValue(BookKeys::read, false);
    return book;
}

} // namespace storetest

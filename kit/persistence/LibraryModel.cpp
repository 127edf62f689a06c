/*
 * Describes the library's stored entities to the object store and hands out that description as
 * one shared, unchanging object. For each entity it ties a record class to its attributes, its
 * relationships and its indexes, then moves the finished description into the model. Relationships
 * are declared on both sides, and each side names the other's property by text, so renaming one
 * means changing both. The version is set and the model finished after the last entity is in.
 */
#include "kit/persistence/LibraryModel.h"

#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/CDProgress.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "kit/persistence/UIColorValueTransformer.h"

namespace shelvara {

const QString LibraryModel::name = QStringLiteral("library");

namespace {

using platform::AttributeType;
using platform::EntityDescription;

// Gives the store a way to make an empty record of the class T without knowing that class.
template <class T> EntityDescription::Factory factory() {
    return [] { return std::make_shared<T>(); };
}

std::shared_ptr<const platform::ObjectModel> build() {
    auto model = std::make_shared<platform::ObjectModel>();
    const auto S = AttributeType::string;
    const auto D = AttributeType::date;
    const auto L = AttributeType::stringList;

    // Attributes in the order of the entity classes' enumerations.
    EntityDescription book(CDBook::entityName, factory<CDBook>());
    // Position matters here as well as the name: title is the ninth attribute, so it has to be the
    // ninth in the book class's enumeration too. An attribute added, removed or moved here needs
    // the same change there. The string lists authorList and categories are the older form of the
    // links authors and categoryList; LegacyNameListsStep moves names from the former to the
    // latter.
    book.attribute(u"createdAt"_qs, D, false)
        .attribute(u"updatedAt"_qs, D, false)
        .attribute(u"id"_qs, S, false)
        .attribute(u"googleId"_qs, S)
        .attribute(u"goodreadsId"_qs, S)
        .attribute(u"state"_qs, S, false)
        .attribute(u"isbn10"_qs, S)
        .attribute(u"isbn13"_qs, S)
        .attribute(u"title"_qs, S)
        .attribute(u"authorList"_qs, L)
        .attribute(u"categories"_qs, L)
        .attribute(u"publisher"_qs, S)
        .attribute(u"releaseDate"_qs, D)
        .attribute(u"startReadingDate"_qs, D)
        .attribute(u"endReadingDate"_qs, D)
        .attribute(u"bookDescription"_qs, S)
        .attribute(u"remoteImageUrl"_qs, S)
        .attribute(u"thumbnailRemoteImageUrl"_qs, S)
        .attribute(u"localImage"_qs, AttributeType::binary)
        .attribute(u"googleBookUrl"_qs, S)
        .attribute(u"goodreadsUrl"_qs, S)
        .attribute(u"averageRating"_qs, AttributeType::doubleType, false)
        .attribute(u"pageCount"_qs, AttributeType::integer64, false)
        .attribute(u"read"_qs, AttributeType::boolean, false)
        .attribute(u"readStatus"_qs, S)
        .attribute(u"personalComment"_qs, S)
        .attribute(u"loanedDate"_qs, D)
        .attribute(u"quoteList"_qs, L)
        .attribute(u"language"_qs, S)
        .toMany(u"authors"_qs, CDWriter::entityName, u"bookList"_qs)
        .toMany(u"categoryList"_qs, CDCategory::entityName, u"bookList"_qs)
        .toMany(u"tagList"_qs, CDTag::entityName, u"bookList"_qs)
        .toOne(u"series"_qs, CDSeries::entityName, u"bookList"_qs)
        .toMany(u"loanedList"_qs, CDContact::entityName, u"bookList"_qs)
        .index({u"id"_qs})
        .index({u"isbn10"_qs})
        .index({u"isbn13"_qs})
        .index({u"googleId"_qs})
        .index({u"goodreadsId"_qs})
        .index({u"state"_qs, u"title"_qs})
        .index({u"readStatus"_qs});
    // The description is moved from, so nothing may be added to it after this line. Its
    // relationships name entities that are added further down, which works because they refer to
    // them by entity name.
    model->addEntity(std::move(book));

    EntityDescription writer(CDWriter::entityName, factory<CDWriter>());
    // The index on surname and name can serve a search by surname alone as well as one by both.
    writer.attribute(u"id"_qs, S, false)
        .attribute(u"name"_qs, S)
        .attribute(u"surname"_qs, S)
        .toMany(u"bookList"_qs, CDBook::entityName, u"authors"_qs)
        .index({u"id"_qs})
        .index({u"surname"_qs, u"name"_qs});
    model->addEntity(std::move(writer));

    EntityDescription category(CDCategory::entityName, factory<CDCategory>());
    // Categories are looked up by exact name when legacy lists are moved, hence an index on the
    // name besides the one on the id.
    category.attribute(u"id"_qs, S, false)
        .attribute(u"name"_qs, S, false)
        .toMany(u"bookList"_qs, CDBook::entityName, u"categoryList"_qs)
        .index({u"id"_qs})
        .index({u"name"_qs});
    model->addEntity(std::move(category));

    EntityDescription series(CDSeries::entityName, factory<CDSeries>());
    // The many side of a one-to-many link: a series holds many books, while the book declares its
    // series with toOne.
    series.attribute(u"id"_qs, S, false)
        .attribute(u"name"_qs, S, false)
        .toMany(u"bookList"_qs, CDBook::entityName, u"series"_qs)
        .index({u"id"_qs});
    model->addEntity(std::move(series));

    EntityDescription tag(CDTag::entityName, factory<CDTag>());
    // The colour's third argument has to be written out because the name of its value transformer
    // follows it.
    tag.attribute(u"id"_qs, S, false)
        .attribute(u"name"_qs, S, false)
        .attribute(u"color"_qs, AttributeType::transformable, true, UIColorValueTransformer::name)
        .toMany(u"bookList"_qs, CDBook::entityName, u"tagList"_qs)
        .index({u"id"_qs});
    model->addEntity(std::move(tag));

    EntityDescription contact(CDContact::entityName, factory<CDContact>());
    contact.attribute(u"id"_qs, S, false)
        .attribute(u"name"_qs, S)
        .attribute(u"surname"_qs, S)
        .toMany(u"bookList"_qs, CDBook::entityName, u"loanedList"_qs)
        .index({u"id"_qs});
    model->addEntity(std::move(contact));

    EntityDescription progress(CDProgress::entityName, factory<CDProgress>());
    // A reading record points to its book by the plain bookId value, not by a relationship, so the
    // model itself does not tie the two together. Code that removes a book or changes its id has
    // to deal with its records separately. The index on bookId helps to find the records of one
    // book.
    progress.attribute(u"id"_qs, S, false)
        .attribute(u"bookId"_qs, S, false)
        .attribute(u"date"_qs, D, false)
        .attribute(u"startReadPages"_qs, AttributeType::doubleType, false)
        .attribute(u"endReadPages"_qs, AttributeType::doubleType, false)
        .index({u"id"_qs})
        .index({u"bookId"_qs});
    model->addEntity(std::move(progress));

    model->setVersion(LibraryModel::version);
    model->finish();
    return model;
}

} // namespace

std::shared_ptr<const platform::ObjectModel> LibraryModel::shared() {
    // The language runs this initialisation once, at the first call, even when several threads
    // arrive together; later calls return the same object.
    static const std::shared_ptr<const platform::ObjectModel> model = build();
    return model;
}

} // namespace shelvara

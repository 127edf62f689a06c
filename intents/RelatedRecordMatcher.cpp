/*
 * Ties the authors, categories, tags and series named in a request to stored records. The
 * predicate functions describe a wide search by identifier or name; the functions that return a
 * value then choose one record from the stored lists and build the value under its identifier.
 * They look only in those lists, which must be filled beforehand: an object whose record is not
 * there is treated as new.
 */
#include "intents/RelatedRecordMatcher.h"

#include "kit/model/Colors.h"
#include "kit/model/TextHelpers.h"
#include "platform/core/Uuid.h"

#include <QStringList>

namespace shelvara {

using platform::Predicate;

namespace {

// The stored record chosen for an object and the identifier it gets.
template <class Value> struct Choice {
    QString id;
    // Points into the list given to chooseRecord, so it holds only while that list is unchanged.
    // Null means that no record matched.
    const Value* stored = nullptr;
};

// Identifiers win over names, and idProperty over identifier. With "a" and "b" given and only "b"
// stored, record "b" is chosen whatever its name, and "a" is dropped.
template <class Value, class SameName>
Choice<Value> chooseRecord(const std::optional<QString>& idProperty, const std::optional<QString>& identifier,
                           const QList<Value>& stored, SameName sameName) {
    for (const std::optional<QString>& candidate : {idProperty, identifier}) {
        if (!candidate || candidate->isEmpty())
            continue;
        for (const Value& record : stored)
            if (record.id() == *candidate)
                return {record.id(), &record};
    }
    // Reached when no identifier is stored. Of several records with the same name, the first in
    // the list is taken.
    for (const Value& record : stored)
        if (sameName(record))
            return {record.id(), &record};
    // A new record keeps the idProperty it was given. An unmatched identifier alone is not kept; a
    // fresh UUID is made instead.
    if (idProperty && !idProperty->isEmpty())
        return {*idProperty, nullptr};
    return {platform::makeUuidString(), nullptr};
}

// A name that is absent or blank names nothing.
std::optional<QString> givenName(const std::optional<QString>& name) {
    // Trimming serves the test only: "  " gives nothing, while " Poe " is returned with its
    // spaces.
    if (!name || TextHelpers::trimmed(*name).isEmpty())
        return std::nullopt;
    return name;
}

void addText(QStringList& list, const std::optional<QString>& text) {
    // An empty text is left out so that it does not become a search value of its own.
    if (text && !text->isEmpty())
        list.append(*text);
}

// Records with one of the identifiers, or one of the names in the given attribute.
Predicate idsOrNames(const QStringList& ids, const QString& attribute, const QStringList& names) {
    return Predicate::in(u"id"_qs, ids) || Predicate::in(attribute, names);
}

} // namespace

// Wider than the match in author(): for Ann Lee it also finds every stored Ann and every stored
// Lee, and author() then asks for both parts to agree.
std::optional<Predicate>
RelatedRecordMatcher::authorsPredicate(const std::optional<QList<INAuthor>>& authors) {
    if (!authors || authors->isEmpty())
        return std::nullopt;
    QStringList ids;
    QStringList names;
    QStringList surnames;
    for (const INAuthor& author : *authors) {
        addText(ids, author.id);
        addText(ids, author.identifier);
        // The stored parts are trimmed, so the search uses trimmed parts as well.
        const Author value(QString(), author.name, author.surname);
        addText(names, value.name());
        addText(surnames, value.surname());
    }
    return idsOrNames(ids, u"name"_qs, names) || Predicate::in(u"surname"_qs, surnames);
}

std::optional<Predicate>
RelatedRecordMatcher::categoriesPredicate(const std::optional<QList<INCategory>>& categories) {
    if (!categories || categories->isEmpty())
        return std::nullopt;
    QStringList ids;
    QStringList names;
    for (const INCategory& category : *categories) {
        addText(ids, category.id);
        addText(ids, category.identifier);
        // The name passes through Category so that the search uses the same form that category()
        // compares.
        if (auto name = givenName(category.name))
            names.append(Category(QString(), *name).name());
    }
    return idsOrNames(ids, u"name"_qs, names);
}

std::optional<Predicate> RelatedRecordMatcher::tagsPredicate(const std::optional<QList<INTag>>& tags) {
    if (!tags || tags->isEmpty())
        return std::nullopt;
    QStringList ids;
    QStringList names;
    for (const INTag& tag : *tags) {
        addText(ids, tag.id);
        addText(ids, tag.identifier);
        addText(names, givenName(tag.name));
    }
    return idsOrNames(ids, u"name"_qs, names);
}

std::optional<Predicate> RelatedRecordMatcher::seriesPredicate(const std::optional<INSeries>& series) {
    // A series without a name gives no search even when it has an identifier, just as series()
    // returns nothing for it.
    if (!series || !givenName(series->name))
        return std::nullopt;
    QStringList ids;
    addText(ids, series->id);
    addText(ids, series->identifier);
    return idsOrNames(ids, u"name"_qs, {*series->name});
}

Author RelatedRecordMatcher::author(const INAuthor& author) const {
    // Used for comparison only; the result is built from the parts as given. Unlike the functions
    // below, this one returns a value even when no name is given.
    const Author value(QString(), author.name, author.surname);
    const auto choice = chooseRecord(author.id, author.identifier, storedAuthors, [&](const Author& stored) {
        return stored.name() == value.name() && stored.surname() == value.surname();
    });
    return Author(choice.id, author.name, author.surname);
}

std::optional<Category> RelatedRecordMatcher::category(const INCategory& category) const {
    const std::optional<QString> name = givenName(category.name);
    if (!name)
        return std::nullopt;
    Category value(QString(), *name);
    const auto choice = chooseRecord(category.id, category.identifier, storedCategories,
                                     [&](const Category& stored) { return stored.name() == value.name(); });
    // The identifier is set last because the choice itself needs the value's name. A record
    // matched by identifier lends its id, while the returned name is the request's.
    value.setId(choice.id);
    return value;
}

std::optional<Tag> RelatedRecordMatcher::tag(const INTag& tag) const {
    const std::optional<QString> name = givenName(tag.name);
    if (!name)
        return std::nullopt;
    // The stored record matters here beyond its identifier: its colour is carried over, and a new
    // tag takes the default tint.
    const auto choice = chooseRecord(tag.id, tag.identifier, storedTags,
                                     [&](const Tag& stored) { return stored.name() == *name; });
    // The colour text of the request is not read: a stored tag keeps its colour.
    const std::optional<QColor> color = choice.stored ? choice.stored->color() : Colors::defaultTintColor();
    return Tag(choice.id, *name, color, 0);
}

std::optional<Series> RelatedRecordMatcher::series(const INSeries& series) const {
    const std::optional<QString> name = givenName(series.name);
    if (!name)
        return std::nullopt;
    const auto choice = chooseRecord(series.id, series.identifier, storedSeries,
                                     [&](const Series& stored) { return stored.name() == *name; });
    return Series(choice.id, *name);
}

} // namespace shelvara

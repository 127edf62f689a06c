#include "kit/persistence/BookListQuery.h"

#include "kit/model/TextHelpers.h"
#include "kit/persistence/BookIdentity.h"
#include "kit/persistence/BookIndex.h"
#include "kit/persistence/BookSearch.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <set>

namespace shelvara {

using platform::FetchRequest;
using platform::ManagedObjectContext;
using platform::SqlTerm;
using platform::SqlValue;

namespace {

qsizetype codePoints(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return count;
}

QByteArray column(const char* name) {
    return QByteArray("t0.") + name;
}

// "EXISTS (…)" over the links of a book's to-many relationship, with a condition on the link's other side
// (the alias j, its other key column j.other).
QByteArray linkCondition(const platform::EntityDescription& books, const QString& relationshipName,
                         const QByteArray& condition) {
    const auto& relationship = books.relationship(books.relationshipIndex(relationshipName));
    const QByteArray mine = relationship.joinSource ? "src" : "dst";
    const QByteArray other = relationship.joinSource ? "dst" : "src";
    QByteArray rewritten = condition;
    rewritten.replace("j.other", QByteArray("j." + other));
    return "EXISTS (SELECT 1 FROM " + relationship.joinTable + " j WHERE j." + mine + " = t0.Z_PK AND " +
           rewritten + ")";
}

QString keyList(const std::set<qint64>& keys) {
    QJsonArray array;
    for (qint64 key : keys)
        array.append(key);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Up to `needed` keys of the newest books whose search text holds the text, newest first, among the books
// with keys above `above`: a walk back from the newest book over the books' own texts, which stops once it
// has them (the full-text index reads every match's entry to go backwards).
platform::Result<std::vector<qint64>> newestMatches(ManagedObjectContext& context, const QString& text,
                                                    qint64 needed, qint64 above) {
    FetchRequest probe(CDBook::entityName);
    probe.sqlConditions.push_back(
        SqlTerm{QByteArray("t0.Z_PK IN (SELECT Z_PK FROM \"CDBook\" WHERE Z_PK > ? AND instr(") +
                    BookIndex::searchText + ", ?) > 0 ORDER BY Z_PK DESC LIMIT ?)",
                {SqlValue(above), text, SqlValue(needed)}});
    return context.fetchKeys(probe);
}

} // namespace

BookListQuery::BookListQuery(const BookListRequest& request)
    : m_filter(request.filter), m_search(request.search), m_rules(request.sort) {}

bool BookListQuery::narrows() const {
    return (m_filter && m_filter->isFilterApplied()) || BookSearch(m_search).isActive();
}

platform::Predicate BookListQuery::predicate(const BookListRequest::Books& books) {
    using Kind = BookListRequest::Books::Kind;
    using platform::Predicate;
    const QStringList& values = books.values();
    const QString first = values.isEmpty() ? QString() : values.first();
    switch (books.kind()) {
    case Kind::none:
        return Predicate::falsePredicate();
    case Kind::state: {
        std::vector<Predicate> states;
        for (const QString& state : values)
            states.push_back(Predicate::equal(u"state"_qs, state));
        if (states.empty())
            return Predicate::falsePredicate();
        return states.size() == 1 ? states.front() : Predicate::orPredicate(std::move(states));
    }
    case Kind::list: {
        const BookListType& listType = *books.listType();
        switch (listType.kind()) {
        case BookListType::Kind::tag:
            return Predicate::equal(u"tagList.id"_qs, listType.id());
        case BookListType::Kind::series:
            // Membership of the series identifier in a one-element list: an equality test, never a
            // substring test.
            return Predicate::equal(u"series.id"_qs, listType.id());
        case BookListType::Kind::library:
            return Predicate::equal(u"state"_qs, rawValue(BookState::library));
        case BookListType::Kind::wishlist:
            return Predicate::equal(u"state"_qs, rawValue(BookState::wishlist));
        case BookListType::Kind::toRead:
            return Predicate::equal(u"readStatus"_qs, rawValue(ReadStatus::toRead));
        case BookListType::Kind::reading:
            return Predicate::equal(u"readStatus"_qs, rawValue(ReadStatus::reading));
        case BookListType::Kind::read:
            return Predicate::equal(u"readStatus"_qs, rawValue(ReadStatus::read));
        }
        return Predicate::falsePredicate();
    }
    case Kind::contact:
        return Predicate::equal(u"loanedList.id"_qs, first);
    case Kind::series:
        return Predicate::equal(u"series.id"_qs, first);
    case Kind::tag:
        return Predicate::equal(u"tagList.id"_qs, first);
    case Kind::identifiers:
        return values.isEmpty() ? Predicate::falsePredicate() : bookIdentityPredicate(values);
    case Kind::ids:
        if (values.size() == 1)
            return Predicate::equal(u"id"_qs, first);
        return Predicate::in(u"id"_qs, values);
    case Kind::goodreadsIds:
        return Predicate::in(u"goodreadsId"_qs, values);
    case Kind::exceptId:
        return Predicate::notEqual(u"id"_qs, first);
    case Kind::withQuotes:
        return Predicate::notEqual(u"quoteList"_qs, QStringList());
    case Kind::lendable:
        return Predicate::orPredicate({Predicate::equal(u"loanedList.id"_qs, first),
                                       Predicate::notPredicate(Predicate::isNotNull(u"loanedList.id"_qs))});
    case Kind::legacyAuthors:
        return Predicate::isNotNull(u"authorList"_qs);
    case Kind::legacyCategories:
        return Predicate::isNotNull(u"categories"_qs);
    }
    return Predicate::falsePredicate();
}

std::vector<platform::Predicate> BookListQuery::predicates(const BookListRequest& request) {
    std::vector<platform::Predicate> predicates;
    predicates.reserve(request.books.size());
    for (const BookListRequest::Books& books : request.books)
        predicates.push_back(predicate(books));
    return predicates;
}

std::vector<platform::SortDescriptor> BookListQuery::sortDescriptors(BookListRequest::Order order) {
    using platform::SortDescriptor;
    switch (order) {
    case BookListRequest::Order::stored:
        return {};
    case BookListRequest::Order::id:
        return {SortDescriptor(u"id"_qs)};
    case BookListRequest::Order::title:
        return {SortDescriptor(u"title"_qs)};
    case BookListRequest::Order::titleIgnoringCase:
        return {SortDescriptor(u"title"_qs, true, SortDescriptor::Comparison::caseInsensitive)};
    case BookListRequest::Order::latestUpdate:
        return {SortDescriptor(u"updatedAt"_qs, false)};
    }
    return {};
}

platform::VoidResult BookListQuery::apply(FetchRequest& request, ManagedObjectContext& context) const {
    if (m_filter && m_filter->isFilterApplied())
        if (auto applied = applyFilter(*m_filter, request, context); !applied)
            return applied;
    // The order first: the search's way depends on whether the store reads the list's order as it goes.
    applyOrder(request);
    return applySearch(request, context);
}

platform::VoidResult BookListQuery::applyFilter(const Filter& filter, FetchRequest& request,
                                                ManagedObjectContext& context) const {
    const platform::EntityDescription* books = context.entityDescription(CDBook::entityName);
    if (!books)
        return platform::fail(platform::Error(platform::StoreError::unknownEntity, CDBook::entityName));
    // The read status as CDBook::bookReadStatus reads it: the stored text when it is one of the three, else
    // the legacy read flag.
    if (filter.readStatus != ReadFilter::all) {
        const ReadStatus wanted = filter.readStatus == ReadFilter::read      ? ReadStatus::read
                                  : filter.readStatus == ReadFilter::reading ? ReadStatus::reading
                                                                             : ReadStatus::toRead;
        request.sqlConditions.push_back(
            SqlTerm{"(CASE WHEN t0.\"readStatus\" IN (?, ?, ?) THEN t0.\"readStatus\" WHEN t0.\"read\" THEN "
                    "? ELSE ? END) = ?",
                    {rawValue(ReadStatus::toRead), rawValue(ReadStatus::reading), rawValue(ReadStatus::read),
                     rawValue(ReadStatus::read), rawValue(ReadStatus::toRead), rawValue(wanted)}});
    }
    // Every tag, by identifier.
    for (const Tag& tag : filter.tagList)
        request.sqlConditions.push_back(SqlTerm{
            linkCondition(*books, u"tagList"_qs,
                          "EXISTS (SELECT 1 FROM \"CDTag\" t WHERE t.Z_PK = j.other AND coalesce(t.\"id\", "
                          "'') = ?)"),
            {tag.id()}});
    // Every category, by its trimmed name; the matching categories are found first (a text search narrows
    // them, the name test is the filter's own).
    for (const Category& wanted : filter.categoryList) {
        FetchRequest categories(CDCategory::entityName);
        if (!wanted.name().isEmpty())
            categories.sqlConditions.push_back(SqlTerm{"instr(t0.\"name\", ?) > 0", {wanted.name()}});
        auto found = context.fetch(categories);
        if (!found)
            return platform::fail(found.error());
        std::set<qint64> keys;
        for (const auto& object : *found)
            if (TextHelpers::trimmed(std::static_pointer_cast<CDCategory>(object)->name()) == wanted.name())
                keys.insert(object->objectID().primaryKey());
        request.sqlConditions.push_back(
            SqlTerm{linkCondition(*books, u"categoryList"_qs, "j.other IN (SELECT value FROM json_each(?))"),
                    {keyList(keys)}});
    }
    // Every author, by trimmed name and surname (an absent part matches only an absent part).
    for (const Author& wanted : filter.authorList) {
        FetchRequest writers(CDWriter::entityName);
        if (wanted.surname() && !wanted.surname()->isEmpty())
            writers.sqlConditions.push_back(SqlTerm{"instr(t0.\"surname\", ?) > 0", {*wanted.surname()}});
        else if (wanted.name() && !wanted.name()->isEmpty())
            writers.sqlConditions.push_back(SqlTerm{"instr(t0.\"name\", ?) > 0", {*wanted.name()}});
        auto found = context.fetch(writers);
        if (!found)
            return platform::fail(found.error());
        std::set<qint64> keys;
        for (const auto& object : *found) {
            const auto writer = std::static_pointer_cast<CDWriter>(object);
            if (TextHelpers::trimmed(writer->name()) == wanted.name() &&
                TextHelpers::trimmed(writer->surname()) == wanted.surname())
                keys.insert(object->objectID().primaryKey());
        }
        request.sqlConditions.push_back(
            SqlTerm{linkCondition(*books, u"authors"_qs, "j.other IN (SELECT value FROM json_each(?))"),
                    {keyList(keys)}});
    }
    // Any one of the series, by identifier and name; the placeholder series counts as none.
    if (!filter.seriesList.isEmpty()) {
        QByteArray alternatives;
        std::vector<SqlValue> bindings{CDSeries::placeholderId};
        for (const Series& series : filter.seriesList) {
            alternatives += QByteArray(alternatives.isEmpty() ? "" : " OR ") +
                            "(coalesce(s.\"id\", '') = ? AND coalesce(s.\"name\", '') = ?)";
            bindings.push_back(series.id());
            bindings.push_back(series.name());
        }
        request.sqlConditions.push_back(SqlTerm{
            "EXISTS (SELECT 1 FROM \"CDSeries\" s WHERE s.Z_PK = t0.\"series\" AND coalesce(s.\"id\", '') "
            "IS NOT ? AND (" +
                alternatives + "))",
            std::move(bindings)});
    }
    return {};
}

platform::VoidResult BookListQuery::applySearch(FetchRequest& request, ManagedObjectContext& context) const {
    const BookSearch search(m_search);
    if (!search.isActive())
        return {};
    const QString& text = search.searchText();
    if (text.isEmpty()) {
        request.sqlConditions.push_back(SqlTerm{"0", {}});
        return {};
    }
    const SqlTerm inText{"instr(" + column(BookIndex::searchText) + ", ?) > 0", {text}};
    if (codePoints(text) < 3) {
        // Below a trigram the full-text index knows nothing: the texts themselves are searched.
        request.sqlConditions.push_back(inText);
        return {};
    }
    // One quoted phrase of the full-text syntax (a double quote doubled inside), so the search is a
    // substring and nothing of it is read as query syntax.
    QString phrase = text;
    phrase.replace(u'"', u"\"\""_qs);
    phrase = QStringLiteral("\"") + phrase + QStringLiteral("\"");
    auto plan = planSearch(request, text, phrase, context);
    if (!plan)
        return platform::fail(plan.error());
    if (plan->inOrder) {
        // The same test as the full-text index's: a phrase of trigrams matches where the text holds it.
        request.sqlConditions.push_back(inText);
        return {};
    }
    // The search table answers for the books whose texts it has taken in; the books whose changes are
    // still logged are searched in their texts, each looked up by its key (as a join, the planner may
    // first read every book into a filter for the log's few).
    const QByteArray logged =
        " UNION ALL SELECT l.book FROM Z_BOOKSEARCH_LOG l WHERE instr((SELECT b.Z_SEARCHTEXT "
        "FROM \"CDBook\" b WHERE b.Z_PK = l.book), ?) > 0)";
    if (plan->matches) {
        std::set<qint64> keys(plan->matches->begin(), plan->matches->end());
        request.sqlConditions.push_back(
            SqlTerm{"t0.Z_PK IN (SELECT value FROM json_each(?) WHERE value NOT IN "
                    "(SELECT book FROM Z_BOOKSEARCH_LOG)" +
                        logged,
                    {keyList(keys), text}});
        return {};
    }
    request.sqlConditions.push_back(
        SqlTerm{"t0.Z_PK IN (SELECT rowid FROM Z_BOOKSEARCH WHERE Z_BOOKSEARCH MATCH ? "
                "AND rowid NOT IN (SELECT book FROM Z_BOOKSEARCH_LOG)" +
                    logged,
                {phrase, text}});
    return {};
}

platform::Result<BookListQuery::SearchPlan> BookListQuery::planSearch(const FetchRequest& request,
                                                                      const QString& text,
                                                                      const QString& phrase,
                                                                      ManagedObjectContext& context) const {
    if (m_searchWay != SearchWay::estimated)
        return SearchPlan{m_searchWay == SearchWay::inOrder, std::nullopt};
    // A walk pays off for a page only, and only where no sort of every book comes before it.
    if (request.fetchLimit <= 0)
        return SearchPlan{};
    FetchRequest walk = request;
    walk.sqlConditions.push_back(SqlTerm{"instr(" + column(BookIndex::searchText) + ", ?) > 0", {QString()}});
    auto ordered = context.readsInOrder(walk);
    if (!ordered)
        return platform::fail(ordered.error());
    if (!*ordered)
        return SearchPlan{};
    // The first matches the page needs, from the oldest book on and from the newest back. Fewer are every
    // match: they are kept for the page.
    const qint64 needed = qint64(request.fetchLimit) + qint64(std::max(request.fetchOffset, 0));
    const auto firstMatches = [&](const char* direction = "") {
        FetchRequest probe(CDBook::entityName);
        probe.sqlConditions.push_back(SqlTerm{QByteArray("t0.Z_PK IN (SELECT rowid FROM Z_BOOKSEARCH WHERE "
                                                         "Z_BOOKSEARCH MATCH ? ORDER BY rowid") +
                                                  direction + " LIMIT ?)",
                                              {phrase, SqlValue(needed)}});
        return context.fetchKeys(probe);
    };
    auto oldest = firstMatches();
    if (!oldest)
        return platform::fail(oldest.error());
    if (qint64(oldest->size()) < needed)
        return SearchPlan{false, std::move(*oldest)};
    FetchRequest last(CDBook::entityName);
    last.sqlConditions.push_back(SqlTerm{"t0.Z_PK = (SELECT max(Z_PK) FROM \"CDBook\")", {}});
    auto lastKey = context.fetchKeys(last);
    if (!lastKey)
        return platform::fail(lastKey.error());
    if (lastKey->empty())
        return SearchPlan{};
    // The matches among all books, estimated from how closely the found ones lie at either end (the
    // sparser end counts, so that matches bunched among the oldest or the newest books are not taken for
    // many); the keys stand for the books.
    const auto span = [](const std::vector<qint64>& keys) {
        const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
        return double(*high - *low + 1);
    };
    const double books = double(lastKey->front());
    // The walk reads about needed × books / matches books, testing each text; the full-text index reads
    // every match and sorts them, at about half a walked book's cost each: the walk wins once the matches
    // reach about the square root of needed × books / 2.
    const auto walkWins = [&](double widestSpan) {
        const double matches = double(needed) * books / widestSpan;
        return matches * matches >= double(needed) * books / 2;
    };
    // Matches as sparse as these among the oldest books leave the index the way, whatever the newest show.
    if (!walkWins(span(*oldest)))
        return SearchPlan{};
    // The newest matches from the books' texts when they lie about as closely as the oldest ones.
    auto newest = newestMatches(context, text, needed, lastKey->front() - qint64(2 * span(*oldest)));
    if (!newest)
        return platform::fail(newest.error());
    if (qint64(newest->size()) < needed) {
        // Sparser among the newest books: those matches from the index (its reverse read takes in every
        // match's entry, so it comes last).
        newest = firstMatches(" DESC");
        if (!newest)
            return platform::fail(newest.error());
    }
    if (newest->empty())
        return SearchPlan{};
    return SearchPlan{walkWins(std::max(span(*oldest), span(*newest))), std::nullopt};
}

void BookListQuery::applyOrder(FetchRequest& request) const {
    // Each rule in turn, over its kept key. A book without a key follows those with it in either direction
    // (absent is the greatest key; descending, it reads as NULL, which comes last); two books without it are
    // not separated by later rules (those read NULL for both), nor are two of equal creation time (no rule
    // follows it). The store's order, then the key, decides ties, so that the rules keep the store's order
    // among equal books.
    QByteArray absentBefore;
    for (const Sort& rule : m_rules) {
        const bool ascending = rule.order == Sort::orderedAscending;
        const char* key = nullptr;
        bool mayBeAbsent = true;
        switch (rule.type) {
        case SortType::byName:
            key = BookIndex::titleKey;
            break;
        case SortType::byAuthor:
            key = BookIndex::authorKey;
            break;
        case SortType::bySeries:
            key = BookIndex::seriesKey;
            break;
        case SortType::byPublicationDate:
            key = BookIndex::releaseKey;
            break;
        case SortType::byReadingDate:
            key = BookIndex::readKey;
            break;
        case SortType::byInsertionDate:
            key = BookIndex::createdKey;
            mayBeAbsent = false;
            break;
        case SortType::byRating:
            key = BookIndex::ratingKey;
            mayBeAbsent = false;
            break;
        }
        QByteArray term = column(key);
        if (mayBeAbsent && !ascending)
            term = "nullif(" + term + ", X'FF')";
        if (!absentBefore.isEmpty())
            term = "CASE WHEN " + absentBefore + " THEN NULL ELSE " + term + " END";
        request.sqlOrder.push_back(SqlTerm{term + (ascending ? " ASC" : " DESC"), {}});
        if (rule.type == SortType::byInsertionDate)
            break;
        if (mayBeAbsent)
            absentBefore += (absentBefore.isEmpty() ? "" : " OR ") + column(key) + " = X'FF'";
    }
}

} // namespace shelvara

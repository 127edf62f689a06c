#include "kit/persistence/BookIndex.h"

#include "kit/persistence/BookSearch.h"
#include "kit/persistence/BookSortKey.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/StoredBookView.h"

#include <QStringList>

namespace shelvara {

using platform::SqlValue;

const QString BookIndex::setName = QStringLiteral("CDBook.listIndex");

QString BookIndex::entityName() const {
    return CDBook::entityName;
}

std::vector<platform::DerivedColumns::Column> BookIndex::columns() const {
    return {{titleKey, "BLOB"},      {authorKey, "BLOB"},  {seriesKey, "BLOB"},
            {createdKey, "INTEGER"}, {releaseKey, "BLOB"}, {readKey, "BLOB"},
            {ratingKey, "REAL"},     {flags, "INTEGER"},   {searchText, "TEXT"}};
}

QByteArray BookIndex::schema() const {
    // The library and wishlist pages by title come straight from an index. The search table reads its
    // texts from the books' table (external content). Every change of a text is logged — the texts of new
    // books by the save (insertedStatements), changed texts and deleted books by triggers, which also log
    // the deletions of programs that keep no texts — and transactions that keep the texts carry the log
    // over into the search table in one statement once it holds a batch (syncStatements): written from a
    // trigger, the search table would write its index out row by row, and a trigger on every new book costs
    // a bulk insert dearly. Texts shorter than a trigram are searched in the column itself.
    // Stores made when triggers logged new books would log them twice (and index them twice).
    return "DROP TRIGGER IF EXISTS Z_BOOKSEARCH_inserted; DROP TRIGGER IF EXISTS Z_BOOKSAMEID_inserted;"
           "CREATE INDEX IF NOT EXISTS \"Z_CDBook_state_titleKey\" ON \"CDBook\" (\"state\", Z_TITLEKEY);"
           "CREATE INDEX IF NOT EXISTS \"Z_CDBook_keyFlags\" ON \"CDBook\" (Z_KEYFLAGS) WHERE Z_KEYFLAGS != "
           "0;"
           // The most recently updated book (the widgets' book when none is chosen) is the last entry here,
           // not the result of sorting every book.
           "CREATE INDEX IF NOT EXISTS \"Z_CDBook_updatedAt\" ON \"CDBook\" (\"updatedAt\");"
           "CREATE VIRTUAL TABLE IF NOT EXISTS Z_BOOKSEARCH USING fts5(Z_SEARCHTEXT, content='CDBook', "
           "content_rowid='Z_PK', tokenize='trigram case_sensitive 1');"
           "CREATE TABLE IF NOT EXISTS Z_BOOKSEARCH_LOG (seq INTEGER PRIMARY KEY, removed INTEGER NOT NULL, "
           "book INTEGER NOT NULL, text TEXT NOT NULL);"
           "CREATE TRIGGER IF NOT EXISTS Z_BOOKSEARCH_deleted AFTER DELETE ON \"CDBook\" "
           "WHEN old.Z_SEARCHTEXT IS NOT NULL BEGIN "
           "INSERT INTO Z_BOOKSEARCH_LOG (removed, book, text) VALUES (1, old.Z_PK, old.Z_SEARCHTEXT); END;"
           "CREATE TRIGGER IF NOT EXISTS Z_BOOKSEARCH_updated AFTER UPDATE OF Z_SEARCHTEXT ON \"CDBook\" "
           "WHEN old.Z_SEARCHTEXT IS NOT new.Z_SEARCHTEXT BEGIN "
           "INSERT INTO Z_BOOKSEARCH_LOG (removed, book, text) SELECT 1, old.Z_PK, old.Z_SEARCHTEXT "
           "WHERE old.Z_SEARCHTEXT IS NOT NULL; "
           "INSERT INTO Z_BOOKSEARCH_LOG (removed, book, text) SELECT 0, new.Z_PK, new.Z_SEARCHTEXT "
           "WHERE new.Z_SEARCHTEXT IS NOT NULL; END;"
           // The ids that more than one book has: the open learns from it whether books need folding
           // (BookDuplicatesStep), and older builds read it to merge such books in memory. Made once from the
           // books, kept by triggers (changed ids and deleted books, of every program) and by the saves that
           // keep the index (new books), and made anew by each fill. It holds for the books up to the key
           // noted beside it (sameIdListedThrough): a book stored since, by any program, has a larger key,
           // and the saves that keep the index look at every such book and move the mark on. Noted here when
           // the list is made, or when it is current (filled, and kept by every transaction since); otherwise
           // the next fill notes it.
           "CREATE TABLE IF NOT EXISTS Z_BOOKSAMEID (id TEXT PRIMARY KEY) WITHOUT ROWID;"
           "INSERT OR IGNORE INTO Z_METADATA (key, value) SELECT '" +
           QByteArray(sameIdListedThrough) +
           "', (SELECT coalesce(max(Z_PK), 0) FROM \"CDBook\") WHERE NOT EXISTS (SELECT 1 FROM Z_METADATA "
           "WHERE key = 'CDBook.sameIdListed') OR ((SELECT value FROM Z_METADATA WHERE key = '" +
           setName.toLatin1() + ".filled') = '1' AND CAST((SELECT value FROM Z_METADATA WHERE key = '" +
           setName.toLatin1() +
           ".token') AS INTEGER) = (SELECT coalesce(max(token), 0) FROM Z_HISTORY));"
           "INSERT OR IGNORE INTO Z_BOOKSAMEID SELECT coalesce(id, '') FROM \"CDBook\" WHERE NOT EXISTS "
           "(SELECT 1 "
           "FROM Z_METADATA WHERE key = 'CDBook.sameIdListed') GROUP BY id HAVING count(*) > 1;"
           "INSERT OR IGNORE INTO Z_METADATA (key, value) VALUES ('CDBook.sameIdListed', '1');"
           "CREATE TRIGGER IF NOT EXISTS Z_BOOKSAMEID_changed AFTER UPDATE OF \"id\" ON \"CDBook\" BEGIN "
           "INSERT OR IGNORE INTO Z_BOOKSAMEID SELECT coalesce(new.\"id\", '') WHERE EXISTS (SELECT 1 FROM "
           "\"CDBook\" WHERE \"id\" IS new.\"id\" AND Z_PK != new.Z_PK); "
           "DELETE FROM Z_BOOKSAMEID WHERE id = coalesce(old.\"id\", '') AND (SELECT count(*) FROM "
           "\"CDBook\" "
           "WHERE \"id\" IS old.\"id\") < 2; END;"
           "CREATE TRIGGER IF NOT EXISTS Z_BOOKSAMEID_deleted AFTER DELETE ON \"CDBook\" "
           "WHEN EXISTS (SELECT 1 FROM Z_BOOKSAMEID WHERE id = coalesce(old.\"id\", '')) BEGIN "
           "DELETE FROM Z_BOOKSAMEID WHERE id = coalesce(old.\"id\", '') AND (SELECT count(*) FROM "
           "\"CDBook\" "
           "WHERE \"id\" IS old.\"id\") < 2; END;";
}

std::vector<QByteArray> BookIndex::syncStatements() const {
    // Every write of the search table costs its transaction a new segment of the index, so the log is
    // carried over once it holds a batch (the search reads the texts of logged books from the books' table).
    // In the order logged: an entry is removed with the very text it was added with.
    const QByteArray full =
        "(SELECT count(*) FROM Z_BOOKSEARCH_LOG) >= " + QByteArray::number(searchLogBatch);
    return {"INSERT INTO Z_BOOKSEARCH (Z_BOOKSEARCH, rowid, Z_SEARCHTEXT) SELECT CASE WHEN removed THEN "
            "'delete' END, book, text FROM Z_BOOKSEARCH_LOG WHERE " +
                full + " ORDER BY seq",
            "DELETE FROM Z_BOOKSEARCH_LOG WHERE " + full};
}

QByteArray BookIndex::sameIdMark() {
    return "(SELECT CAST(value AS INTEGER) FROM Z_METADATA WHERE key = '" + QByteArray(sameIdListedThrough) +
           "')";
}

std::vector<QByteArray> BookIndex::insertedStatements() const {
    return {
        "INSERT INTO Z_BOOKSEARCH_LOG (removed, book, text) SELECT 0, Z_PK, Z_SEARCHTEXT FROM \"CDBook\" "
        "WHERE Z_PK IN (SELECT value FROM json_each(?1)) AND Z_SEARCHTEXT IS NOT NULL ORDER BY Z_PK",
        // The new books, and any other a program stored since the list's mark (in the order of keys, the
        // new ones among them), looked up by id; then the mark moves on to the newest book.
        "INSERT OR IGNORE INTO Z_BOOKSAMEID SELECT coalesce(b.\"id\", '') FROM \"CDBook\" b WHERE b.Z_PK IN "
        "(SELECT value FROM json_each(?1) UNION ALL SELECT Z_PK FROM \"CDBook\" WHERE Z_PK > " +
            sameIdMark() +
            ") AND EXISTS (SELECT 1 FROM \"CDBook\" o WHERE o.\"id\" IS b.\"id\" AND o.Z_PK != b.Z_PK)",
        "UPDATE Z_METADATA SET value = (SELECT max(Z_PK) FROM \"CDBook\") WHERE key = '" +
            QByteArray(sameIdListedThrough) + "'"};
}

std::vector<QByteArray> BookIndex::fillStatements() const {
    return {"DELETE FROM Z_BOOKSAMEID",
            "INSERT OR IGNORE INTO Z_BOOKSAMEID SELECT coalesce(\"id\", '') FROM \"CDBook\" GROUP BY \"id\" "
            "HAVING count(*) > 1",
            "INSERT OR REPLACE INTO Z_METADATA (key, value) SELECT '" + QByteArray(sameIdListedThrough) +
                "', coalesce(max(Z_PK), 0) FROM \"CDBook\""};
}

std::vector<QByteArray> BookIndex::clearStatements() const {
    return {"DELETE FROM Z_BOOKSEARCH_LOG", "INSERT INTO Z_BOOKSEARCH (Z_BOOKSEARCH) VALUES ('delete-all')"};
}

QStringList BookIndex::attributes() const {
    return {u"title"_qs,       u"authorList"_qs,     u"categories"_qs,    u"createdAt"_qs,
            u"releaseDate"_qs, u"endReadingDate"_qs, u"averageRating"_qs, u"personalComment"_qs};
}

std::vector<platform::DerivedColumns::Dependency> BookIndex::dependencies() const {
    return {{u"authors"_qs, {u"name"_qs, u"surname"_qs}},
            {u"categoryList"_qs, {u"name"_qs}},
            {u"tagList"_qs, {u"name"_qs}},
            {u"series"_qs, {u"id"_qs, u"name"_qs}}};
}

QString BookIndex::storedSearchText(const CDBook& book) {
    QStringList texts;
    const auto add = [&texts](const QString& text) {
        QString form = BookSearch::searchForm(text);
        if (!form.isEmpty())
            texts.append(std::move(form));
    };
    QList<Author> authors;
    bool authorsRead = false;
    const auto readAuthors = [&] {
        if (!authorsRead)
            authors = StoredBookView::readAuthors(book);
        authorsRead = true;
        return authors;
    };
    using Field = BookSearch::Field;
    for (const Field field : BookSearch::fields) {
        switch (field) {
        case Field::title:
            if (const auto title = book.title())
                add(*title);
            break;
        case Field::authorsNameFirst:
            add(BookSearch::joinedAuthors(readAuthors(), false));
            break;
        case Field::authorsSurnameFirst:
            add(BookSearch::joinedAuthors(readAuthors(), true));
            break;
        case Field::tagNames:
            for (const auto& tag : book.tagList())
                add(tag->name());
            break;
        case Field::seriesName:
            if (const auto series = book.series(); series && !series->isPlaceholder())
                add(series->name());
            break;
        case Field::personalComment:
            if (const auto comment = book.personalComment(); comment && !comment->isEmpty())
                add(*comment);
            break;
        case Field::categoryNames:
            for (const Category& category : StoredBookView::readCategories(book))
                add(category.name());
            break;
        }
    }
    return texts.join(QChar(BookSearch::textSeparator));
}

std::vector<SqlValue> BookIndex::values(const platform::ManagedObject& object) const {
    const auto& book = static_cast<const CDBook&>(object);
    int flagged = 0;
    const auto textKey = [&](SortType type) -> SqlValue {
        const auto text = BookSortKey::text(type, book);
        return text ? BookSortKey::encodedText(*text) : BookSortKey::absent();
    };
    const auto dateKey = [&](SortType type) -> SqlValue {
        const auto date = BookSortKey::date(type, book);
        return date ? BookSortKey::encodedDate(*date) : BookSortKey::absent();
    };
    std::vector<SqlValue> values;
    values.reserve(9);
    values.push_back(textKey(SortType::byName));
    values.push_back(textKey(SortType::byAuthor));
    values.push_back(textKey(SortType::bySeries));
    values.push_back(BookSortKey::creation(book));
    values.push_back(dateKey(SortType::byPublicationDate));
    values.push_back(dateKey(SortType::byReadingDate));
    // Minus zero is zero.
    const double rating = BookSortKey::rating(book);
    values.push_back(rating == 0 ? 0.0 : rating);
    if (book.authors().empty())
        if (const auto names = book._deprecatedAuthors(); names && !names->isEmpty())
            flagged |= legacyAuthors;
    if (book.categoryList().empty())
        if (const auto names = book._deprecatedCategories(); names && !names->isEmpty())
            flagged |= legacyCategories;
    values.push_back(qint64(flagged));
    values.push_back(storedSearchText(book));
    return values;
}

} // namespace shelvara

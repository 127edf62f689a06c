#pragma once
// What the store keeps beside every book so that it can sort, search and cut a list's pages itself: the
// keys of the sort rules (BookSortKey), a few flags, and the one text of the library search (the search
// forms of BookSearch's fields, joined), indexed for substring search by SQLite's FTS5 with the trigram
// tokenizer. Columns of the books' table kept by every save (platform::DerivedColumns); stores filled by no
// program yet, or written by one that does not keep them, are filled by BookIndexFill.

#include "platform/store/DerivedColumns.h"

#include <QByteArray>
#include <QString>

namespace shelvara {

class CDBook;

class BookIndex : public platform::DerivedColumns {
public:
    // The columns, in the order of the values.
    static constexpr const char* titleKey = "Z_TITLEKEY";
    static constexpr const char* authorKey = "Z_AUTHORKEY";
    static constexpr const char* seriesKey = "Z_SERIESKEY";
    static constexpr const char* createdKey = "Z_CREATEDKEY";
    static constexpr const char* releaseKey = "Z_RELEASEKEY";
    static constexpr const char* readKey = "Z_READKEY";
    static constexpr const char* ratingKey = "Z_RATINGKEY";
    static constexpr const char* flags = "Z_KEYFLAGS";
    static constexpr const char* searchText = "Z_SEARCHTEXT";
    // The logged changes of texts (Z_BOOKSEARCH_LOG) are carried over into the full-text table over the
    // search text (Z_BOOKSEARCH) this many at a time.
    static constexpr int searchLogBatch = 256;

    // Flags: the legacy name lists in use (the open moves them into the books' records, LegacyNameListsStep).
    // The inexact ones were set by version 1, which could not keep keys holding digits of other scripts.
    enum Flag : int {
        inexactTitle = 1,
        inexactAuthor = 2,
        inexactSeries = 4,
        legacyAuthors = 8,
        legacyCategories = 16,
    };

    static const QString setName; // "CDBook.listIndex"

    // The ids that more than one book has (coalesce(id, ''): books without an id count as sharing '') are
    // listed in this table, exactly for the books up to the key kept in Z_METADATA under
    // `sameIdListedThrough`: whatever program stores a book gives it a larger key, so the books after that
    // key are the only ones the list may not know of yet (BookDuplicatesStep looks at those).
    static constexpr const char* sameIdTable = "Z_BOOKSAMEID";
    static constexpr const char* sameIdListedThrough = "CDBook.sameIdListedThrough";
    // SQL: that key (NULL when none is noted).
    static QByteArray sameIdMark();

    QString entityName() const override;
    QString name() const override { return setName; }
    // 2: every text key exact (digits of any script by value, lone surrogates as stored).
    int version() const override { return 2; }
    std::vector<Column> columns() const override;
    QByteArray schema() const override;
    std::vector<QByteArray> syncStatements() const override;
    std::vector<QByteArray> clearStatements() const override;
    std::vector<QByteArray> insertedStatements() const override;
    std::vector<QByteArray> fillStatements() const override;
    QStringList attributes() const override;
    std::vector<Dependency> dependencies() const override;
    std::vector<platform::SqlValue> values(const platform::ManagedObject& object) const override;

    // The stored search text of a book: the search forms of its texts in the order of BookSearch::fields,
    // joined by BookSearch::textSeparator.
    static QString storedSearchText(const CDBook& book);
};

} // namespace shelvara

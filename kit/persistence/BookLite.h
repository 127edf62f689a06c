/*
 * Takes all its values in one constructor call and offers no setters, so a later change to the
 * record calls for a new object. The accessors of texts, dates and lists hand out references to
 * members. Equality and the two hash functions let the value serve as a key in Qt and standard
 * containers.
 */
#pragma once
// The light, read-only form of a stored book: what describes the book and the reader's data, without
// timestamps, language, cover and web addresses, images or image repository. Built only from a stored
// record, on its context's queue. Equal when identifier, title, authors and categories are equal.

#include "kit/model/Author.h"
#include "kit/model/BookState.h"
#include "kit/model/Category.h"
#include "kit/model/Contact.h"
#include "kit/model/ReadStatus.h"
#include "kit/model/Series.h"
#include "kit/model/Tag.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

class CDBook;

class BookLite {
public:
    // Explicit, so that passing a record where a BookLite is expected does not silently read the
    // whole record.
    explicit BookLite(const CDBook& book);

    // The reference lives only as long as this object; copy the text when the BookLite is a
    // temporary.
    const QString& id() const { return m_id; }
    const std::optional<QString>& googleId() const { return m_googleId; }
    const std::optional<QString>& goodreadsId() const { return m_goodreadsId; }
    const std::optional<QString>& isbn10() const { return m_isbn10; }
    const std::optional<QString>& isbn13() const { return m_isbn13; }
    const std::optional<QString>& title() const { return m_title; }
    const QList<Author>& authorList() const { return m_authorList; }
    const QList<Category>& categoryList() const { return m_categoryList; }
    const std::optional<QString>& publisher() const { return m_publisher; }
    const std::optional<QDateTime>& releaseDate() const { return m_releaseDate; }
    const std::optional<QDateTime>& startReadingDate() const { return m_startReadingDate; }
    const std::optional<QDateTime>& endReadingDate() const { return m_endReadingDate; }
    const std::optional<QString>& description() const { return m_description; }
    const std::optional<double>& averageRating() const { return m_averageRating; }
    // Absent unless the record's count is above 0.
    const std::optional<qint64>& pageCount() const { return m_pageCount; }
    BookState state() const { return m_state; }
    ReadStatus readStatus() const { return m_readStatus; }
    const std::optional<QString>& personalComment() const { return m_personalComment; }
    const QList<Tag>& tagList() const { return m_tagList; }
    const std::optional<Series>& series() const { return m_series; }
    // Empty both for a record without a quote list and for one whose list is empty.
    const QList<QString>& quoteList() const { return m_quoteList; }
    const std::optional<Contact>& loaned() const { return m_loaned; }
    const std::optional<QDateTime>& loanedDate() const { return m_loanedDate; }

    // State, dates, tags and comment do not count: copies taken before and after a change of state
    // compare equal, so this cannot tell whether a book was edited.
    bool operator==(const BookLite& other) const;

private:
    // Members are initialized in the order declared here, which the constructor's initializer list
    // follows.
    QString m_id;
    std::optional<QString> m_googleId;
    std::optional<QString> m_goodreadsId;
    std::optional<QString> m_isbn10;
    std::optional<QString> m_isbn13;
    std::optional<QString> m_title;
    QList<Author> m_authorList;
    QList<Category> m_categoryList;
    std::optional<QString> m_publisher;
    std::optional<QDateTime> m_releaseDate;
    std::optional<QDateTime> m_startReadingDate;
    std::optional<QDateTime> m_endReadingDate;
    std::optional<QString> m_description;
    std::optional<double> m_averageRating;
    std::optional<qint64> m_pageCount;
    BookState m_state = BookState::none;
    ReadStatus m_readStatus = ReadStatus::toRead;
    std::optional<QString> m_personalComment;
    QList<Tag> m_tagList;
    std::optional<Series> m_series;
    QList<QString> m_quoteList;
    std::optional<Contact> m_loaned;
    std::optional<QDateTime> m_loanedDate;
};

// May read only fields that operator== compares; adding the state, for example, would give equal
// books different hashes and break lookups.
size_t qHash(const BookLite& book, size_t seed = 0);

} // namespace shelvara

// Forwards with the default seed of 0, so it gives the same value as an unseeded qHash.
template <> struct std::hash<shelvara::BookLite> {
    size_t operator()(const shelvara::BookLite& value) const { return shelvara::qHash(value); }
};

/*
 * Gives typed access to one stored book by pairing each attribute with a key and a base class
 * accessor of the matching type. The inline getters and setters pass values straight through,
 * apart from a few that supply a default or discard their argument. Relationships and the
 * enumeration views are implemented in CDBook.cpp on top of the same keys. The sort keys and the
 * statistics of the library depend on these values, so a change in how an attribute is read also
 * affects the order of lists and the counted figures.
 */
#pragma once
// The stored book record: the attributes of a book, its writers, categories, tags, series and loan, typed
// views of its state and read status, and read access to the two legacy name lists of older records.

#include "kit/model/BookState.h"
#include "kit/model/ReadStatus.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace shelvara {

// Declarations are enough here, since the header only names these types inside shared_ptr.
// CDBook.cpp includes their definitions, which the typed casts need.
class CDWriter;
class CDCategory;
class CDTag;
class CDSeries;
class CDContact;

// Adds no data members to ManagedObject: the setters go through the base class by key. Each setter
// changes its own attribute only, so values that belong together, such as a read status and an end
// date, have to be set one by one by the caller.
class CDBook : public platform::ManagedObject {
public:
    // Defined in CDBook.cpp and initialised at run time, so the initialiser of a static object in
    // another source file cannot count on it being ready.
    static const QString entityName; // "CDBook"
    // Attributes and relationships, in declaration order.
    enum Attribute {
        // The keys number from 0 by position: createdAtKey is 0, titleKey 8 and readStatusKey 24.
        // Inserting or moving one renumbers those after it.
        createdAtKey,
        updatedAtKey,
        idKey,
        googleIdKey,
        goodreadsIdKey,
        stateKey,
        isbn10Key,
        isbn13Key,
        titleKey,
        // A list of plain names, not to be confused with authorsKey, which leads to CDWriter
        // objects. The same holds for categoriesKey below and the relationship categoryListKey.
        authorListKey,
        categoriesKey,
        publisherKey,
        releaseDateKey,
        startReadingDateKey,
        endReadingDateKey,
        bookDescriptionKey,
        remoteImageUrlKey,
        thumbnailRemoteImageUrlKey,
        localImageKey,
        googleBookUrlKey,
        goodreadsUrlKey,
        averageRatingKey,
        pageCountKey,
        // The older yes-or-no flag, which bookReadStatus consults only when readStatusKey holds no
        // known status.
        readKey,
        readStatusKey,
        personalCommentKey,
        loanedDateKey,
        quoteListKey,
        languageKey,
    };
    // These number from 0 on their own, so authorsKey and createdAtKey have the same value; a key
    // has meaning only together with an accessor of its kind. seriesKey is used as a to-one
    // relationship, the other four as to-many.
    enum Relationship { authorsKey, categoryListKey, tagListKey, seriesKey, loanedListKey };

    // A request for every stored book, without predicate or sort.
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(entityName); }

    // A missing date comes back as a null QDateTime, which is invalid; BookSortKey::creation gives
    // such a book the lowest value. Callers should test isValid() before computing with it.
    QDateTime createdAt() const { return optionalDate(createdAtKey).value_or(QDateTime()); }
    void setCreatedAt(const QDateTime& value) { setOptionalDate(createdAtKey, value); }
    QDateTime updatedAt() const { return optionalDate(updatedAtKey).value_or(QDateTime()); }
    void setUpdatedAt(const QDateTime& value) { setOptionalDate(updatedAtKey, value); }
    QString id() const { return string(idKey); }
    void setId(const QString& value) { setValue(idKey, value); }
    std::optional<QString> googleId() const { return optionalString(googleIdKey); }
    void setGoogleId(const std::optional<QString>& value) { setOptionalString(googleIdKey, value); }
    std::optional<QString> goodreadsId() const { return optionalString(goodreadsIdKey); }
    void setGoodreadsId(const std::optional<QString>& value) { setOptionalString(goodreadsIdKey, value); }
    // The raw text, which the statistics query compares in SQL with the raw values of BookState.
    // setState takes any text, and one that names no state leaves the book out of those figures;
    // setBookState keeps to the enumeration.
    QString state() const { return string(stateKey); }
    void setState(const QString& value) { setValue(stateKey, value); }
    std::optional<QString> isbn10() const { return optionalString(isbn10Key); }
    void setIsbn10(const std::optional<QString>& value) { setOptionalString(isbn10Key, value); }
    std::optional<QString> isbn13() const { return optionalString(isbn13Key); }
    void setIsbn13(const std::optional<QString>& value) { setOptionalString(isbn13Key, value); }
    // No title and an empty title differ: BookSortKey::text gives no sort text for the first but
    // does give one for the second.
    std::optional<QString> title() const { return optionalString(titleKey); }
    void setTitle(const std::optional<QString>& value) { setOptionalString(titleKey, value); }
    // The legacy lists as stored (the readers use _deprecatedAuthors and _deprecatedCategories).
    std::optional<QStringList> authorList() const { return optionalStringList(authorListKey); }
    // Stores the list as given, unlike set_deprecatedAuthors, which drops its argument.
    void setAuthorList(const std::optional<QStringList>& value) {
        setOptionalStringList(authorListKey, value);
    }
    std::optional<QStringList> categories() const { return optionalStringList(categoriesKey); }
    void setCategories(const std::optional<QStringList>& value) {
        setOptionalStringList(categoriesKey, value);
    }
    std::optional<QString> publisher() const { return optionalString(publisherKey); }
    void setPublisher(const std::optional<QString>& value) { setOptionalString(publisherKey, value); }
    // Compared by the publication date rule. A date that is present but invalid counts there as
    // none.
    std::optional<QDateTime> releaseDate() const { return optionalDate(releaseDateKey); }
    void setReleaseDate(const std::optional<QDateTime>& value) { setOptionalDate(releaseDateKey, value); }
    std::optional<QDateTime> startReadingDate() const { return optionalDate(startReadingDateKey); }
    void setStartReadingDate(const std::optional<QDateTime>& value) {
        setOptionalDate(startReadingDateKey, value);
    }
    // Used by the reading date rule and by the monthly figures. The statistics query counts a book
    // as finished only when this date is stored and the status is read, so a date on a book still
    // being read adds nothing to the months.
    std::optional<QDateTime> endReadingDate() const { return optionalDate(endReadingDateKey); }
    void setEndReadingDate(const std::optional<QDateTime>& value) {
        setOptionalDate(endReadingDateKey, value);
    }
    std::optional<QString> bookDescription() const { return optionalString(bookDescriptionKey); }
    void setBookDescription(const std::optional<QString>& value) {
        setOptionalString(bookDescriptionKey, value);
    }
    std::optional<QString> remoteImageUrl() const { return optionalString(remoteImageUrlKey); }
    void setRemoteImageUrl(const std::optional<QString>& value) {
        setOptionalString(remoteImageUrlKey, value);
    }
    std::optional<QString> thumbnailRemoteImageUrl() const {
        return optionalString(thumbnailRemoteImageUrlKey);
    }
    void setThumbnailRemoteImageUrl(const std::optional<QString>& value) {
        setOptionalString(thumbnailRemoteImageUrlKey, value);
    }
    std::optional<QByteArray> localImage() const { return optionalData(localImageKey); }
    void setLocalImage(const std::optional<QByteArray>& value) { setOptionalData(localImageKey, value); }
    std::optional<QString> googleBookUrl() const { return optionalString(googleBookUrlKey); }
    void setGoogleBookUrl(const std::optional<QString>& value) { setOptionalString(googleBookUrlKey, value); }
    std::optional<QString> goodreadsUrl() const { return optionalString(goodreadsUrlKey); }
    void setGoodreadsUrl(const std::optional<QString>& value) { setOptionalString(goodreadsUrlKey, value); }
    // May hold a value that is not a number; BookSortKey::rating turns that into 0 before
    // comparing, and other code that orders by rating needs the same care.
    double averageRating() const { return real(averageRatingKey); }
    void setAverageRating(double value) { setValue(averageRatingKey, value); }
    qint64 pageCount() const { return integer(pageCountKey); }
    void setPageCount(qint64 value) { setValue(pageCountKey, value); }
    // Can disagree with the status: with the flag true and a stored status of toRead,
    // bookReadStatus gives toRead. Code that wants to know whether a book was read should ask
    // bookReadStatus.
    bool read() const { return boolean(readKey); }
    void setRead(bool value) { setValue(readKey, value); }
    // The unchecked text behind bookReadStatus. Setting none hands the decision back to the legacy
    // flag, so a book whose flag is true then reads as read.
    std::optional<QString> readStatus() const { return optionalString(readStatusKey); }
    void setReadStatus(const std::optional<QString>& value) { setOptionalString(readStatusKey, value); }
    std::optional<QString> personalComment() const { return optionalString(personalCommentKey); }
    void setPersonalComment(const std::optional<QString>& value) {
        setOptionalString(personalCommentKey, value);
    }
    // Independent of loanedList: setting or clearing the date does not touch the contacts, nor the
    // other way round.
    std::optional<QDateTime> loanedDate() const { return optionalDate(loanedDateKey); }
    void setLoanedDate(const std::optional<QDateTime>& value) { setOptionalDate(loanedDateKey, value); }
    std::optional<QStringList> quoteList() const { return optionalStringList(quoteListKey); }
    void setQuoteList(const std::optional<QStringList>& value) { setOptionalStringList(quoteListKey, value); }
    std::optional<QString> language() const { return optionalString(languageKey); }
    void setLanguage(const std::optional<QString>& value) { setOptionalString(languageKey, value); }

    // The vector is returned by value, so sorting it, as BookSortKey::authorKey does, leaves the
    // relationship alone. When it is not empty, authorKey ignores the legacy names altogether.
    std::vector<std::shared_ptr<CDWriter>> authors() const;
    void addAuthorsObject(const std::shared_ptr<CDWriter>& writer);
    void removeAuthorsObject(const std::shared_ptr<CDWriter>& writer);
    void removeAuthors(const std::vector<std::shared_ptr<CDWriter>>& writers);
    std::vector<std::shared_ptr<CDCategory>> categoryList() const;
    void addCategoryListObject(const std::shared_ptr<CDCategory>& category);
    void removeCategoryListObject(const std::shared_ptr<CDCategory>& category);
    void removeCategoryList(const std::vector<std::shared_ptr<CDCategory>>& categories);
    std::vector<std::shared_ptr<CDTag>> tagList() const;
    void addTagListObject(const std::shared_ptr<CDTag>& tag);
    void removeTagListObject(const std::shared_ptr<CDTag>& tag);
    void removeTagList(const std::vector<std::shared_ptr<CDTag>>& tags);
    // A result that is not null may still be the placeholder of a book that left its series, so
    // BookSortKey::text tests isPlaceholder() as well as the pointer.
    std::shared_ptr<CDSeries> series() const;
    void setSeries(const std::shared_ptr<CDSeries>& series);
    std::vector<std::shared_ptr<CDContact>> loanedList() const;
    void addLoanedListObject(const std::shared_ptr<CDContact>& contact);
    void removeLoanedListObject(const std::shared_ptr<CDContact>& contact);
    void removeLoanedList(const std::vector<std::shared_ptr<CDContact>>& contacts);

    // "NONE", "WISHLIST", "BOOKSHELF" matched exactly; any other text reads as none.
    BookState bookState() const;
    // Stores the raw value under stateKey, replacing whatever text was there, an unknown one
    // included.
    void setBookState(BookState state);
    // The readStatus text when it is one of the three raw values, else the legacy read flag (true: read,
    // false: toRead). Writing stores the raw value and leaves the legacy flag alone.
    ReadStatus bookReadStatus() const;
    // From then on the stored text outweighs the flag. The end date stays as it was, so marking a
    // book read without setting one leaves it out of the finished months.
    void setBookReadStatus(ReadStatus status);
    // The legacy name lists; assigning any list (or none) clears them.
    std::optional<QStringList> _deprecatedAuthors() const { return authorList(); }
    // The parameter is unnamed because its content is ignored. The writers in the authors
    // relationship stay; a book without any has no author key once the names are gone.
    void set_deprecatedAuthors(const std::optional<QStringList>&) { setAuthorList(std::nullopt); }
    std::optional<QStringList> _deprecatedCategories() const { return categories(); }
    // Clears the names only; the CDCategory objects in categoryList stay attached.
    void set_deprecatedCategories(const std::optional<QStringList>&) { setCategories(std::nullopt); }
};

using CDBookPtr = std::shared_ptr<CDBook>;

} // namespace shelvara

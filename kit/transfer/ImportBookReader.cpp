/*
 * Builds a book from one parsed row in a single pass: the title decides whether there is a book at
 * all, the ISBNs then give its id, and the remaining fields are filled in from the cells. Cell
 * parsing is left to ImportFieldReader and the status rules to ImportStatusResolver. The cover
 * pass later calls lookupIsbn on stored books and skips those for which it returns nothing.
 */
#include "kit/transfer/ImportBookReader.h"

#include "kit/transfer/CsvText.h"
#include "kit/transfer/ImportFieldReader.h"
#include "kit/transfer/ImportStatusResolver.h"
#include "platform/core/Uuid.h"

namespace shelvara {

namespace {

// A text made only of blanks still counts as present; only a missing or zero-length one does not.
bool present(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// The export writes an absent text as an empty quoted cell; reading that back as an empty text would
// turn every absent field into an empty one.
std::optional<QString> nonEmpty(std::optional<QString> text) {
    return present(text) ? std::move(text) : std::nullopt;
}

} // namespace

std::optional<Book> ImportBookReader::book(const CsvParser::KeyedRow& row, const ImportHeaders& headers,
                                           std::shared_ptr<ImageRepository> imageRepository,
                                           const QLocale& locale, const std::optional<QTimeZone>& zone) {
    using R = ImportFieldReader;
    std::optional<QString> title = R::text(row, headers.title);
    // Tests for a missing value rather than with present(), so an empty title still makes a book.
    if (!title)
        return std::nullopt;

    std::optional<QString> isbn10 = R::isbn10(row, headers.isbn10);
    std::optional<QString> isbn13 = R::isbn13(row, headers.isbn13);
    // The id must be chosen before both ISBNs are moved into the book below. With an empty ISBN-13
    // and the ISBN-10 0306406152, the id comes from the latter.
    Book book(present(isbn13) ? isbn13 : isbn10, std::move(imageRepository));
    book.title = std::move(title);
    book.isbn10 = std::move(isbn10);
    book.isbn13 = std::move(isbn13);
    book.googleId = R::trimmedCell(row, headers.googleId);
    book.goodreadsId = R::trimmedCell(row, headers.goodreadId);

    // An entry made only of blanks names nobody; it is not made into an empty author or category.
    if (const auto authors = R::list(row, headers.authorList)) {
        for (const QString& entry : *authors) {
            if (!CsvText::isBlank(entry))
                book.authorList.append(Author::fromCompleteName(entry));
        }
    }
    if (const auto categories = R::list(row, headers.categories)) {
        for (const QString& entry : *categories) {
            // Each entry gets a fresh UUID, so the same name twice gives two categories with
            // different ids.
            if (!CsvText::isBlank(entry))
                book.categoryList.append(Category(platform::makeUuidString(), CsvText::trimBlanks(entry)));
        }
    }

    book.language = R::language(row, headers.language, locale);
    book.publisher = nonEmpty(R::text(row, headers.publisher));
    book.releaseDate = R::date(row, headers.releaseDate, locale, zone);
    book.startReadingDate = R::date(row, headers.dateStartRead, locale, zone);
    book.endReadingDate = R::date(row, headers.dateEndRead, locale, zone);
    book.description = nonEmpty(R::text(row, headers.description));
    book.averageRating = R::rating(row, headers.rating);
    book.pageCount = R::pageCount(row, headers.pages);
    book.readStatus = ImportStatusResolver::readStatus(row);
    book.state = ImportStatusResolver::state(row, headers.readState);
    book.personalComment = nonEmpty(R::text(row, headers.personalComment));
    return book;
}

std::optional<QString> ImportBookReader::lookupIsbn(const Book& book) {
    // An ISBN-13 that is set but empty falls through to the ISBN-10, matching how book() picks the
    // id.
    if (present(book.isbn13))
        return book.isbn13;
    if (present(book.isbn10))
        return book.isbn10;
    return std::nullopt;
}

} // namespace shelvara

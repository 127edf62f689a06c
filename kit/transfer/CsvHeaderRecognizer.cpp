/*
 * Guesses which columns of a CSV file feed which book fields, working from the header line. The
 * bytes are decoded, the separator is found by trial on that line, and the cells cut with it keep
 * their spelling. The guess then runs over one table tying alias lists to fields, in two passes
 * per field: names peculiar to the field first, names shared with another field second. The table
 * and the set of shared names are built on first use and kept.
 */
#include "kit/transfer/CsvHeaderRecognizer.h"

#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/LocalImportServiceError.h"

#include <QSet>

namespace shelvara {

const QStringList CsvHeaderRecognizer::titleHeaders = {QStringLiteral("title")};
const QStringList CsvHeaderRecognizer::isbn10Headers = {QStringLiteral("isbn"), QStringLiteral("isbn10")};
// "isbn" stands here and in isbn10Headers, which makes it a shared alias; a file whose only such
// column is "ISBN" has that column guessed for both fields.
const QStringList CsvHeaderRecognizer::isbn13Headers = {QStringLiteral("isbn-13"), QStringLiteral("isbn"),
                                                        QStringLiteral("isbn13")};
const QStringList CsvHeaderRecognizer::googleIdHeaders = {
    QStringLiteral("google volumeid"), QStringLiteral("google books id"), QStringLiteral("googlebooksid")};
const QStringList CsvHeaderRecognizer::goodreadsIdHeaders = {QStringLiteral("book id"),
                                                             QStringLiteral("goodreadsId")};
const QStringList CsvHeaderRecognizer::authorListHeaders = {QStringLiteral("author"),
                                                            QStringLiteral("authors")};
const QStringList CsvHeaderRecognizer::categoriesHeaders = {
    QStringLiteral("subjects"), QStringLiteral("genre"), QStringLiteral("categories")};
const QStringList CsvHeaderRecognizer::languageHeaders = {QStringLiteral("language")};
const QStringList CsvHeaderRecognizer::publisherHeaders = {QStringLiteral("publisher")};
const QStringList CsvHeaderRecognizer::releaseDateHeaders = {
    QStringLiteral("publication date"), QStringLiteral("date published"), QStringLiteral("year published"),
    QStringLiteral("releaseDate")};
const QStringList CsvHeaderRecognizer::descriptionHeaders = {QStringLiteral("description"),
                                                             QStringLiteral("summary")};
const QStringList CsvHeaderRecognizer::ratingHeaders = {
    QStringLiteral("average rating"), QStringLiteral("rating"), QStringLiteral("averageRating"),
    QStringLiteral("my rating")};
const QStringList CsvHeaderRecognizer::pagesHeaders = {
    QStringLiteral("page count"), QStringLiteral("number of pages"), QStringLiteral("pageCount")};
const QStringList CsvHeaderRecognizer::personalCommentHeaders = {QStringLiteral("personalComment")};
const QStringList CsvHeaderRecognizer::dateEndReadHeaders = {
    QStringLiteral("date read"), QStringLiteral("finished reading"), QStringLiteral("finishedReading")};
const QStringList CsvHeaderRecognizer::dateStartReadHeaders = {QStringLiteral("started reading"),
                                                               QStringLiteral("startedReading")};
const QString CsvHeaderRecognizer::readingStatusHeader = QStringLiteral("readingStatus");

namespace {

// Both sides of an alias comparison pass through here: "pageCount" in a list and "PageCount" in a
// file meet as "pagecount".
QStringList lowered(const QStringList& list) {
    QStringList out;
    out.reserve(list.size());
    for (const QString& text : list)
        out.append(text.toLower());
    return out;
}

// Every alias list with the field it fills, in the order of the ImportHeaders fields.
struct AliasField {
    const QStringList* aliases;
    // A pointer to member lets one loop fill all these fields, so a new field needs only its alias
    // list and a row in the table below.
    std::optional<QString> ImportHeaders::*field;
};

const QList<AliasField>& aliasFields() {
    using R = CsvHeaderRecognizer;
    // The rows point at the alias lists instead of copying them, so the lists must be constructed
    // before the first use of the table.
    static const QList<AliasField> fields = {
        {&R::titleHeaders, &ImportHeaders::title},
        {&R::isbn10Headers, &ImportHeaders::isbn10},
        {&R::isbn13Headers, &ImportHeaders::isbn13},
        {&R::googleIdHeaders, &ImportHeaders::googleId},
        {&R::goodreadsIdHeaders, &ImportHeaders::goodreadId},
        {&R::authorListHeaders, &ImportHeaders::authorList},
        {&R::languageHeaders, &ImportHeaders::language},
        {&R::categoriesHeaders, &ImportHeaders::categories},
        {&R::publisherHeaders, &ImportHeaders::publisher},
        {&R::releaseDateHeaders, &ImportHeaders::releaseDate},
        {&R::descriptionHeaders, &ImportHeaders::description},
        {&R::ratingHeaders, &ImportHeaders::rating},
        {&R::pagesHeaders, &ImportHeaders::pages},
        {&R::personalCommentHeaders, &ImportHeaders::personalComment},
        {&R::dateStartReadHeaders, &ImportHeaders::dateStartRead},
        {&R::dateEndReadHeaders, &ImportHeaders::dateEndRead},
    };
    return fields;
}

// Lower-cased aliases that appear in the lists of more than one field.
const QSet<QString>& sharedAliases() {
    static const QSet<QString> shared = [] {
        QHash<QString, int> uses;
        for (const AliasField& entry : aliasFields()) {
            const QStringList aliases = lowered(*entry.aliases);
            // The set counts an alias once per field, so two spellings in one list that differ
            // only in case do not make it look shared.
            for (const QString& alias : QSet<QString>(aliases.begin(), aliases.end()))
                ++uses[alias];
        }
        QSet<QString> result;
        for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
            if (it.value() > 1)
                result.insert(it.key());
        }
        return result;
    }();
    return shared;
}

// The outer loop runs over the columns, so file order decides and alias order does not: with "My
// Rating" before "Average Rating", the rating comes from "My Rating". The two header lists must
// run in parallel, as the index found in the lowered one picks the original spelling, the key
// under which CsvParser stores a row's cells.
std::optional<QString> firstMatch(const QStringList& headers, const QStringList& loweredHeaders,
                                  const QStringList& aliases) {
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (aliases.contains(loweredHeaders[i]))
            return headers[i];
    }
    return std::nullopt;
}

} // namespace

QString CsvHeaderRecognizer::separatorOf(const QString& text) {
    // Commas inside quotes do not cut, so the header "a,b";c makes one comma cell and selects the
    // semicolon. A header without either separator, or a text with no header line, ends at the
    // semicolon too.
    return CsvParser::headerCells(text, QStringLiteral(",")).size() >= 2 ? QStringLiteral(",")
                                                                         : QStringLiteral(";");
}

// No header list is passed on, so the parser takes the first non-blank record as the column names
// and the rest as rows.
CsvParser CsvHeaderRecognizer::readerFor(const QString& text, CsvParser::Keying keying) {
    // The choice depends on the header line alone, so only the chosen reader reads the whole text.
    return CsvParser(text, separatorOf(text), std::nullopt, keying);
}

platform::Result<QStringList> CsvHeaderRecognizer::csvHeaders(const QByteArray& data) {
    const platform::Result<QString> text = CsvImportFile::decode(data);
    if (!text)
        return platform::fail(text.error());
    // Only the header line matters here: it is cut as the reader cuts it, without reading the rows.
    QStringList headers = CsvParser::headerCells(*text, separatorOf(*text));
    // No cells come back when every record of the text is blank, as in an empty file.
    if (headers.isEmpty())
        return platform::fail(LocalImportServiceError::noHeaders);
    return headers;
}

// Fields are guessed independently and no column is used up by a match, so one column may serve
// several fields. A field without a match stays unset.
ImportHeaders CsvHeaderRecognizer::fillImportHeaders(const QStringList& headers) {
    ImportHeaders result;
    const QStringList loweredHeaders = lowered(headers);
    for (const AliasField& entry : aliasFields()) {
        QStringList own;
        QStringList shared;
        // Splitting the aliases keeps column order from deciding too early. For "ISBN", "ISBN13",
        // the isbn13 field tries "isbn-13" and "isbn13" first and takes the second column; in a
        // single pass "isbn" would have matched the first column.
        for (const QString& alias : lowered(*entry.aliases))
            (sharedAliases().contains(alias) ? shared : own).append(alias);
        std::optional<QString> chosen = firstMatch(headers, loweredHeaders, own);
        if (!chosen)
            chosen = firstMatch(headers, loweredHeaders, shared);
        result.*entry.field = chosen;
    }
    // Compared with the untouched headers, outside the alias table, because the table ignores
    // letter case: "ReadingStatus" leaves readState unset.
    for (const QString& header : headers) {
        if (header == readingStatusHeader) {
            result.readState = header;
            break;
        }
    }
    return result;
}

} // namespace shelvara

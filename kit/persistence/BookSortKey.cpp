#include "kit/persistence/BookSortKey.h"

#include "kit/model/Author.h"
#include "kit/model/Hasher.h"
#include "kit/model/TextHelpers.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDWriter.h"

#include <QDateTime>
#include <QList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unicode/uchar.h>

namespace shelvara {

namespace {

QString lowercasedSurname(const std::optional<QString>& surname) {
    return TextHelpers::lowercased(surname.value_or(QString()));
}

char32_t nextCodePoint(const QString& text, qsizetype& i) {
    const QChar c = text.at(i++);
    if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i++));
    return c.unicode();
}

// UTF-8 form of any code point below 0x110000, surrogates included: byte order is code point order.
void appendCodePoint(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

// A run's length: one byte below 255, else 255 and four bytes, most significant first.
void appendLength(QByteArray& out, quint32 length) {
    if (length < 255) {
        out.append(char(length));
        return;
    }
    out.append(char(0xFF));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((length >> shift) & 0xFF));
}

bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

} // namespace

std::optional<QString> BookSortKey::authorKey(const CDBook& book) {
    auto writers = book.authors();
    if (!writers.empty()) {
        std::stable_sort(writers.begin(), writers.end(), [](const auto& a, const auto& b) {
            return lowercasedSurname(a->surname()) < lowercasedSurname(b->surname());
        });
        return writers.front()->completeSurnameName();
    }
    if (const auto names = book._deprecatedAuthors(); names && !names->isEmpty()) {
        QList<Author> authors;
        for (const QString& name : *names)
            authors.append(Author::fromCompleteName(name));
        std::stable_sort(authors.begin(), authors.end(), [](const Author& a, const Author& b) {
            return lowercasedSurname(a.surname()) < lowercasedSurname(b.surname());
        });
        return authors.first().completeSurnameName();
    }
    return std::nullopt;
}

std::optional<QString> BookSortKey::text(SortType type, const CDBook& book) {
    switch (type) {
    case SortType::byName:
        if (const auto title = book.title())
            return canonicalText(TextHelpers::lowercased(*title));
        return std::nullopt;
    case SortType::byAuthor:
        // Compared as written: the case of the author key is significant.
        if (const auto key = authorKey(book))
            return canonicalText(*key);
        return std::nullopt;
    case SortType::bySeries: {
        const auto series = book.series();
        if (series && !series->isPlaceholder())
            return canonicalText(TextHelpers::lowercased(series->name()));
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint64> BookSortKey::date(SortType type, const CDBook& book) {
    const std::optional<QDateTime> value = type == SortType::byPublicationDate ? book.releaseDate()
                                           : type == SortType::byReadingDate   ? book.endReadingDate()
                                                                               : std::nullopt;
    if (value && value->isValid())
        return value->toMSecsSinceEpoch();
    return std::nullopt;
}

qint64 BookSortKey::creation(const CDBook& book) {
    // Invalid dates order before every valid one, as QDateTime itself orders them.
    const QDateTime created = book.createdAt();
    return created.isValid() ? created.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

double BookSortKey::rating(const CDBook& book) {
    // A rating that is not a number counts as 0, so that every pair of books compares.
    const double value = book.averageRating();
    return std::isnan(value) ? 0.0 : value;
}

QByteArray BookSortKey::encodedText(const QString& canonical) {
    QByteArray out;
    out.reserve(canonical.size() + 4);
    qsizetype i = 0;
    while (i < canonical.size()) {
        qsizetype next = i;
        const char32_t c = nextCodePoint(canonical, next);
        if (!u_isdigit(UChar32(c))) {
            // A lone surrogate is kept as the store keeps the text itself: as a question mark.
            appendCodePoint(out, isSurrogate(c) ? U'?' : c);
            i = next;
            continue;
        }
        // A run of digits of any script, by value: leading zeros do not count, then the longer run is the
        // larger, then the digits.
        QByteArray digits;
        bool leading = true;
        while (i < canonical.size()) {
            qsizetype after = i;
            const char32_t d = nextCodePoint(canonical, after);
            if (!u_isdigit(UChar32(d)))
                break;
            const int value = u_charDigitValue(UChar32(d));
            if (!(leading && value == 0)) {
                leading = false;
                digits.append(char(value));
            }
            i = after;
        }
        out.append('0'); // the place of a digit among the code points: no other character sorts there
        appendLength(out, quint32(digits.size()));
        out.append(digits);
    }
    return out;
}

QByteArray BookSortKey::encodedDate(qint64 milliseconds) {
    // A zero byte (below the absent key), then the value with its sign bit flipped (negative values
    // first), most significant byte first.
    const quint64 value = quint64(milliseconds) ^ (quint64(1) << 63);
    QByteArray out(9, '\0');
    for (int i = 0; i < 8; ++i)
        out[i + 1] = char((value >> (8 * (7 - i))) & 0xFF);
    return out;
}

const QByteArray& BookSortKey::absent() {
    static const QByteArray bytes(1, char(0xFF));
    return bytes;
}

} // namespace shelvara

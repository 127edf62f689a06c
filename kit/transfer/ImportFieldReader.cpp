#include "kit/transfer/ImportFieldReader.h"

#include "kit/transfer/CsvText.h"
#include "kit/transfer/FileDateFormat.h"
#include "platform/core/IcuText.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <charconv>
#include <cmath>
#include <mutex>
#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <utility>

namespace shelvara {

namespace {

// The row's cell in the column, or null; the cell is not copied, as every reader runs for every row.
const QString* cell(const ImportFieldReader::Row& row, const ImportFieldReader::Column& column) {
    if (!column)
        return nullptr;
    const auto it = row.constFind(*column);
    if (it == row.cend())
        return nullptr;
    return &it.value();
}

// The cell as a number text: blanks and one level of quoting removed, an optional leading "+" dropped.
// Its ASCII characters as bytes, kept on the stack: a number cell is short, and there are two per row.
using NumberChars = QVarLengthArray<char, 32>;
std::optional<NumberChars> numberText(const ImportFieldReader::Row& row,
                                      const ImportFieldReader::Column& column) {
    const QString* value = cell(row, column);
    if (!value)
        return std::nullopt;
    const QString unquoted = CsvText::unquote(*value);
    QStringView text(unquoted);
    if (text.startsWith(u'+'))
        text = text.sliced(1);
    if (text.isEmpty() || text.startsWith(u'+'))
        return std::nullopt;
    NumberChars chars;
    chars.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() > 127)
            return std::nullopt;
        chars.append(static_cast<char>(c.unicode()));
    }
    return chars;
}

struct LanguageName {
    QString code;
    QString name;
};

// The two-letter ISO 639 codes in ICU's order with their capitalised names in one locale; built once per
// locale, since the readers run for every row. Returned by value: the cache may grow on another thread.
QList<LanguageName> languageNames(const QLocale& locale) {
    static std::mutex mutex;
    static QHash<QString, QList<LanguageName>> cache;
    const QString key = locale.name();
    std::lock_guard lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end())
        return it.value();
    const icu::Locale display(locale.language() == QLocale::C ? "en_US_POSIX" : key.toUtf8().constData());
    QList<LanguageName> names;
    for (const char* const* code = uloc_getISOLanguages(); code && *code; ++code) {
        if (std::char_traits<char>::length(*code) != 2)
            continue;
        icu::UnicodeString name;
        icu::Locale(*code).getDisplayLanguage(display, name);
        names.append(
            {QString::fromLatin1(*code), ImportFieldReader::capitalized(platform::IcuText::fromIcu(name))});
    }
    return cache.insert(key, std::move(names)).value();
}

int wordCount(const QString& text) {
    int count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

} // namespace

std::optional<QString> ImportFieldReader::text(const Row& row, const Column& column) {
    const QString* value = cell(row, column);
    if (!value)
        return std::nullopt;
    if (CsvText::isBlank(*value))
        return std::nullopt;
    return CsvText::unquote(*value);
}

std::optional<QString> ImportFieldReader::trimmedCell(const Row& row, const Column& column) {
    const QString* value = cell(row, column);
    if (!value)
        return std::nullopt;
    QString trimmed = CsvText::trimBlanks(*value);
    if (CsvText::isQuotedField(trimmed))
        trimmed = CsvText::unquote(trimmed);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QStringList> ImportFieldReader::list(const Row& row, const Column& column) {
    const QString* value = cell(row, column);
    if (!value)
        return std::nullopt;
    QString content = CsvText::unquote(*value);

    QChar separator = content.contains(u';') ? u';' : u',';
    if (*column == u"Authors") {
        int pieces = 0;
        int words = 0;
        for (const QString& part : content.split(u',', Qt::SkipEmptyParts)) {
            for (const QString& piece : part.split(u';', Qt::SkipEmptyParts)) {
                ++pieces;
                words += wordCount(piece);
            }
        }
        if (pieces == words) {
            // "Surname, Given" or "Surname,Given": one name whose comma becomes a single space.
            static const QRegularExpression comma(QStringLiteral("[\\t\\p{Zs}]*,[\\t\\p{Zs}]*"));
            content.replace(comma, QStringLiteral(" "));
            separator = u';';
        }
    }

    QStringList entries;
    for (const QStringView piece : QStringView(content).tokenize(separator, Qt::SkipEmptyParts)) {
        // A cell of one entry (the usual author) keeps its text rather than copying it.
        entries.append(piece.size() == content.size() ? CsvText::trimBlanks(content)
                                                      : CsvText::trimBlanks(piece));
    }
    return entries;
}

std::optional<QString> ImportFieldReader::language(const Row& row, const Column& column,
                                                   const QLocale& locale) {
    const QString* value = cell(row, column);
    if (!value)
        return std::nullopt;
    const QString wanted = CsvText::unquote(*value);
    if (wanted.isEmpty())
        return std::nullopt;
    for (const LanguageName& entry : languageNames(locale)) {
        if (entry.code == wanted || entry.name == wanted)
            return entry.code;
    }
    return std::nullopt;
}

std::optional<double> ImportFieldReader::rating(const Row& row, const Column& column) {
    const std::optional<NumberChars> text = numberText(row, column);
    if (!text)
        return std::nullopt;
    double value = 0;
    const char* end = text->constData() + text->size();
    const auto [next, error] = std::from_chars(text->constData(), end, value, std::chars_format::general);
    if (error != std::errc() || next != end || !std::isfinite(value) || value < 0 || value > 10)
        return std::nullopt;
    return value <= 5 ? value : value * 5 / 10;
}

std::optional<qint64> ImportFieldReader::pageCount(const Row& row, const Column& column) {
    const std::optional<NumberChars> text = numberText(row, column);
    if (!text)
        return std::nullopt;
    long long value = 0;
    const char* end = text->constData() + text->size();
    const auto [next, error] = std::from_chars(text->constData(), end, value, 10);
    if (error != std::errc() || next != end || value < 0)
        return std::nullopt;
    return static_cast<qint64>(value);
}

std::optional<QDateTime> ImportFieldReader::date(const Row& row, const Column& column, const QLocale& locale,
                                                 const std::optional<QTimeZone>& zone) {
    const QString* value = cell(row, column);
    if (!value)
        return std::nullopt;
    return FileDateFormat::parseImportDate(CsvText::trimBlanks(*value), locale, zone);
}

QString ImportFieldReader::isbnDigits(const QString& text, bool keepCheckX) {
    // Written into a buffer of the largest size it can need and cut to length once, rather than grown
    // by one character at a time.
    QString digits(text.size() + 1, Qt::Uninitialized);
    QChar* out = digits.data();
    qsizetype count = 0;
    QChar lastSignificant;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            lastSignificant = c;
        if (c >= u'0' && c <= u'9')
            out[count++] = c;
        else if (c.isDigit())
            out[count++] = QChar(u'0' + c.digitValue());
    }
    if (keepCheckX && count == 9 && (lastSignificant == u'X' || lastSignificant == u'x'))
        out[count++] = u'X';
    if (count == 0)
        return {};
    digits.truncate(count);
    return digits;
}

// The digits are taken from the cell as it is: the blanks and quotes that reading it as text would remove
// are neither digits nor letters, so the result is the same without that copy.
std::optional<QString> ImportFieldReader::isbn10(const Row& row, const Column& column) {
    const QString* value = cell(row, column);
    if (!value)
        return std::nullopt;
    QString digits = isbnDigits(*value, true);
    if (digits.isEmpty())
        return std::nullopt;
    return digits;
}

std::optional<QString> ImportFieldReader::isbn13(const Row& row, const Column& column) {
    const QString* value = cell(row, column);
    if (!value)
        return std::nullopt;
    QString digits = isbnDigits(*value, false);
    if (digits.isEmpty())
        return std::nullopt;
    return digits;
}

QString ImportFieldReader::capitalized(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        if (c.isSpace()) {
            wordStart = true;
            out.append(c);
        } else if (wordStart) {
            out.append(QString(c).toUpper());
            wordStart = false;
        } else {
            out.append(QString(c).toLower());
        }
    }
    return out;
}

} // namespace shelvara
